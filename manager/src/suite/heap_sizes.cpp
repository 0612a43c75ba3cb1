/*
 * Builds the list of heap sizes by repeated halving, and turns a chosen text back into a number.
 */
#include "suite/heap_sizes.h"

#include <algorithm>

namespace {

constexpr uint64_t kGigabyte = 1000000000;

}  // namespace

HeapSizeChoices heapSizeChoices(uint64_t totalMemoryBytes) {
    HeapSizeChoices choices;
    const uint64_t gigabytes = totalMemoryBytes / kGigabyte;
    if (gigabytes == 0) {
        choices.items = QStringList{QStringLiteral("2"), QStringLiteral("1")};
        return choices;
    }
    // With 16 GB this gives 8, 4, 2, 1 and preselects index 2. With 24 GB it gives 12, 6, 3, 1,
    // and since 2 is missing the first entry stays selected.
    for (uint64_t size = std::max<uint64_t>(gigabytes / 2, 1); size > 0; size /= 2) {
        if (size == 2) {
            choices.current = static_cast<int>(choices.items.size());
        }
        choices.items.append(QString::number(size));
    }
    return choices;
}

int heapSizeOf(const QString& text) {
    int digits = 0;
    // isDigit() also accepts digits of other scripts, hence the limit to ASCII.
    while (digits < text.size() && text.at(digits).isDigit() && text.at(digits).unicode() < 128) {
        ++digits;
    }
    bool ok = false;
    const int size = text.left(digits).toInt(&ok);
    // Text without a leading number, or with one too large for an int, also gives 1.
    return ok ? std::max(size, 1) : 1;
}
