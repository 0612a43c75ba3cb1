#pragma once

// Cuts a child's output stream into whole lines: "\n" ends a line and one
// "\r" before it is dropped, so CR LF and LF output read the same; empty
// lines are skipped; a line cut between two reads waits for its end.

#include <QByteArray>
#include <QList>

class OutputLines {
public:
    // The lines that the bytes complete.
    QList<QByteArray> append(const QByteArray& bytes);
    // What is left of an unfinished line (when the child has ended); empty
    // when nothing is.
    QByteArray takeRest();

private:
    QByteArray rest_;
};
