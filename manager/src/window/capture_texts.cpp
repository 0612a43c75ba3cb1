/*
 * Formats sizes in steps of 1024, with two decimals above the smallest unit, and derives each
 * device's capture file name from the chosen name and the device's MAC text.
 */
#include "window/capture_texts.h"

QString byteSizeText(uint64_t bytes) {
    constexpr uint64_t kKiB = 1024;
    constexpr uint64_t kMiB = kKiB * 1024;
    constexpr uint64_t kGiB = kMiB * 1024;
    const double value = static_cast<double>(bytes);
    if (bytes >= kGiB) {
        return QString::asprintf("%.2lf GBytes", value / kGiB);
    }
    if (bytes >= kMiB) {
        return QString::asprintf("%.2lf MBytes", value / kMiB);
    }
    if (bytes >= kKiB) {
        return QString::asprintf("%.2lf KBytes", value / kKiB);
    }
    // The cast matches %llu, since uint64_t is a different type on some platforms.
    return QString::asprintf("%llu Bytes", static_cast<unsigned long long>(bytes));
}

QString bufferSizeText(int mebibytes) {
    if (mebibytes < 1024) {
        return QString::asprintf("%d MBytes", mebibytes);
    }
    return QString::asprintf("%.2lf GBytes", mebibytes / 1024.0);
}

QString deviceCaptureFile(const QString& file, const QString& mac) {
    const QString extension = QStringLiteral(".pcapng");
    QString stem = file;
    // Only a trailing extension is cut: "a.PCAPNG" becomes "a_4455.pcapng", while "a.pcap" becomes
    // "a.pcap_4455.pcapng".
    if (stem.endsWith(extension, Qt::CaseInsensitive)) {
        stem.chop(extension.size());
    }
    // "00:11:22:33:44:55" gives "4455".
    return stem + QLatin1Char('_') + mac.mid(12, 2) + mac.mid(15, 2) + extension;
}
