/*
 * Joins the pieces of a stream into lines, with rest_ carrying the unfinished end from one call to
 * the next.
 */
#include "suite/output_lines.h"

namespace {

QByteArray withoutCarriageReturn(QByteArray line) {
    if (line.endsWith('\r')) {
        line.chop(1);
    }
    return line;
}

}  // namespace

QList<QByteArray> OutputLines::append(const QByteArray& bytes) {
    QList<QByteArray> lines;
    int start = 0;
    for (int end = bytes.indexOf('\n'); end >= 0; end = bytes.indexOf('\n', start)) {
        // The carriage return is removed after joining, so a CR LF cut in two still works: "ab\r"
        // and then "\ncd" gives "ab" and leaves "cd" in rest_.
        QByteArray line = withoutCarriageReturn(rest_ + bytes.mid(start, end - start));
        rest_.clear();
        if (!line.isEmpty()) {
            lines.append(std::move(line));
        }
        start = end + 1;
    }
    rest_ += bytes.mid(start);
    return lines;
}

QByteArray OutputLines::takeRest() {
    QByteArray line = withoutCarriageReturn(std::move(rest_));
    rest_.clear();
    return line;
}
