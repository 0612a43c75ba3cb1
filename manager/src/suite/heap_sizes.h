#pragma once

// The database's heap sizes offered on the suite page, in whole gigabytes.

#include <QStringList>

#include <cstdint>

struct HeapSizeChoices {
    QStringList items;
    int current = 0;
};

// Half the machine's memory (decimal gigabytes), then halved again down to
// 1; 2 is preselected when offered. A machine below 2 GB still gets "1",
// one that cannot tell its memory "2" and "1".
HeapSizeChoices heapSizeChoices(uint64_t totalMemoryBytes);

// The leading decimal number of a choice's text; never below 1, since no
// database starts on a heap of 0.
int heapSizeOf(const QString& text);
