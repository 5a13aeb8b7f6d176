/*
 * Turns sizes, times, rates and progress into the short texts and bar values the transfer window
 * shows. It also draws transfer passwords and checks or rewrites the file names and packet sizes
 * that cross the wire. None of the functions keeps state of its own.
 */
#include "transfer/transfer_text.h"

#include <QRandomGenerator>
#include <limits>

namespace quorvex::transfer {

namespace {

// n / d rounded to the nearest whole number, halves to the even neighbour (n >= 0, d > 0).
qint64 RoundHalfEven(qint64 n, qint64 d) {
    // Example with d 1024: 1536 gives q 1 and r 512, exactly a half, so it rounds to the even 2.
    // 2560 gives 2 and stays 2. 1600 is past the half and rounds up to 2.
    const qint64 q = n / d;
    const qint64 r = n % d;
    if (2 * r > d) return q + 1;
    if (2 * r == d) return q + (q & 1);
    return q;
}

}  // namespace

QByteArray ConvertFileSize(qint64 fileSize) {
    // Up to 800 bytes is counted in bytes. Above that, Kb is rounded half-even, so 2048 gives "2
    // Kb".
    if (fileSize <= 800) return QByteArray::number(fileSize) + " bytes";
    const qint64 kb = RoundHalfEven(fileSize, 1024);
    if (kb <= 999) return QByteArray::number(kb) + " Kb";
    // Megabytes are cut, not rounded, to two decimals. Example: 1946 Kb gives 1.900390625 and so
    // "1.90 Mb". A leading zero is dropped, as in ".97 Mb", and a whole value such as 1024 Kb
    // stays "1 Mb".
    QByteArray mb = QByteArray::number(static_cast<double>(kb) / 1024.0, 'g', 15);
    if (mb.startsWith("0.")) mb.remove(0, 1);
    const qsizetype dot = mb.indexOf('.');
    if (dot >= 0) mb.truncate(std::min<qsizetype>(mb.size(), dot + 3));
    return mb + " Mb";
}

QByteArray GeneratePassword(int pLen) {
    QByteArray out;
    // A negative length gives an empty password.
    out.reserve(std::max(pLen, 0));
    QRandomGenerator *rng = QRandomGenerator::system();
    for (int k = 0; k < pLen; ++k) out.append(static_cast<char>('0' + rng->bounded(78)));
    return out;
}

QByteArray ElapsedText(qint64 seconds) {
    if (seconds < 0) seconds = 0;
    // Example: 75 seconds gives "1:15". Under a minute the minutes show as "0", as in "0:05".
    // Minutes have no upper bound, so an hour is "60:00".
    const QByteArray secs = ("0" + QByteArray::number(seconds % 60)).right(2);
    if (seconds < 60) return "0:" + ("0" + QByteArray::number(seconds)).right(2);
    return QByteArray::number(seconds / 60) + ":" + secs;
}

QByteArray RateText(qint64 bytes, qint64 seconds) {
    // Example: 3072 bytes over 1 second gives "3 Kbps". A window under a second counts as one
    // second.
    if (seconds < 1) seconds = 1;
    const qint64 rate = bytes / seconds;
    if (rate <= 800) return QByteArray::number(rate) + " bps";
    return QByteArray::number(RoundHalfEven(rate, 1024)) + " Kbps";
}

ProgressScale ScaleProgress(qint64 fileSize, qint64 bytesDone) {
    // Sizes above 100000 count in steps of 100, so 250000 bytes gives a maximum of 2500. The value
    // is clamped to 0..maximum, and a negative size gives a maximum of 0.
    qint64 divisor = fileSize > 100000 ? 100 : 1;
    // A bar counts in int: sizes past what 100 can bring into range use a larger step.
    while (fileSize / divisor > std::numeric_limits<int>::max()) divisor *= 2;
    ProgressScale s;
    s.maximum = static_cast<int>(std::max<qint64>(fileSize, 0) / divisor);
    s.value = static_cast<int>(std::clamp<qint64>(bytesDone / divisor, 0, s.maximum));
    return s;
}

std::optional<qint32> PacketSizeFrom(const QString &text) {
    // Surrounding spaces are allowed. Anything StrictNumber rejects, or anything outside 1 byte to
    // 16 MiB, gives nullopt.
    const auto n = StrictNumber(text.trimmed().toLatin1());
    if (!n || *n < kMinPacketSize || *n > kMaxPacketSize) return std::nullopt;
    return static_cast<qint32>(*n);
}

std::optional<QByteArray> OfferedName(const QByteArray &name) {
    // With no separator, cut is -1 and the whole name is kept.
    const qsizetype cut = std::max(name.lastIndexOf('/'), name.lastIndexOf('\\'));
    const QByteArray base = name.mid(cut + 1);
    if (base.isEmpty() || base == "." || base == "..") return std::nullopt;
    for (char c : base) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) return std::nullopt;
    }
    return base;
}

QByteArray WireName(const QString &path) {
    QString base = path;
    const qsizetype cut =
        std::max(base.lastIndexOf(QLatin1Char('/')), base.lastIndexOf(QLatin1Char('\\')));
    base = base.mid(cut + 1);
    QByteArray out;
    out.reserve(base.size());
    // Characters up to U+00FF keep their Latin-1 byte; anything beyond becomes "_".
    for (QChar ch : base) out.append(ch.unicode() <= 0xff ? static_cast<char>(ch.unicode()) : '_');
    return out;
}

QString LocalName(const QByteArray &offered) {
    QString name = QString::fromLatin1(offered);
    // Separators and control characters become "_" so the name stays a single component.
    for (QChar &ch : name)
        if (ch == QLatin1Char('/') || ch == QLatin1Char('\\') || ch.unicode() < 0x20 ||
            ch.unicode() == 0x7f)
            ch = QLatin1Char('_');
#ifdef Q_OS_WIN
    for (QChar &ch : name)
        if (QStringLiteral(":*?\"<>|").contains(ch)) ch = QLatin1Char('_');
#endif
    // A name with nothing usable left falls back to "download".
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("download");
    return name;
}

QByteArray FieldSafe(QByteArray text) {
    text.replace(',', '_');
    return text;
}

}  // namespace quorvex::transfer
