// The metrics endpoint, scraped over HTTP while the server works, and its text checked against
// the Prometheus exposition format.

#include "metrics.h"

#include <QRegularExpression>

#include "directory_fixture.h"

namespace quorvex::directory::test {
namespace {

// One GET over a real socket; the whole answer, headers included.
QByteArray Scrape(quint16 port, const QByteArray &path = "/metrics") {
    // Every readyRead chunk is appended, and the answer is returned once the server closes the
    // socket; WaitUntil's result is not checked, so a timeout returns whatever had arrived.
    QTcpSocket s;
    QByteArray answer;
    QObject::connect(&s, &QTcpSocket::readyRead, [&] { answer += s.readAll(); });
    s.connectToHost(QHostAddress::LocalHost, port);
    s.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/plain\r\n\r\n");
    quorvex::test::WaitUntil([&] { return s.state() == QAbstractSocket::UnconnectedState; });
    return answer;
}

// The checks a scraper makes: every family has HELP and TYPE before its samples, names and
// labels are well formed, values are numbers, histogram buckets never fall and end in +Inf
// equal to _count. Returns what is wrong, empty when nothing is.
QString FormatProblems(const QByteArray &text) {
    // Capture 1 is the metric name, 2 the whole label set, 3 the first label, 4 the last repeated
    // label and 5 the value.
    static const QRegularExpression sample(QStringLiteral(
        R"(^([a-zA-Z_:][a-zA-Z0-9_:]*)(\{([a-zA-Z_][a-zA-Z0-9_]*="(?:[^"\\\n]|\\.)*")(,[a-zA-Z_][a-zA-Z0-9_]*="(?:[^"\\\n]|\\.)*")*\})? (-?[0-9.eE+-]+|\+Inf|-Inf|NaN)$)"));
    static const QRegularExpression help(
        QStringLiteral(R"(^# HELP ([a-zA-Z_:][a-zA-Z0-9_:]*) .+$)"));
    static const QRegularExpression type(QStringLiteral(
        R"(^# TYPE ([a-zA-Z_:][a-zA-Z0-9_:]*) (counter|gauge|histogram|summary|untyped)$)"));
    if (!text.endsWith('\n')) return QStringLiteral("no final newline");
    QMap<QString, QString> types;
    QSet<QString> helped;
    QString family;
    double lastBucket = -1, infBucket = -1, count = -2;
    for (const QByteArray &raw : text.split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (line.isEmpty()) continue;
        QRegularExpressionMatch m;
        if ((m = help.match(line)).hasMatch()) {
            helped.insert(m.captured(1));
            continue;
        }
        if ((m = type.match(line)).hasMatch()) {
            // A name given a second TYPE line fails at once.
            if (types.contains(m.captured(1))) return "second TYPE: " + line;
            types[m.captured(1)] = m.captured(2);
            family = m.captured(1);
            // lastBucket is reset for each family, so each histogram's buckets are compared only
            // with each other.
            lastBucket = -1;
            continue;
        }
        if (line.startsWith('#')) return "stray comment: " + line;
        m = sample.match(line);
        if (!m.hasMatch()) return "bad sample: " + line;
        QString name = m.captured(1);
        bool ok = false;
        // +Inf is turned into infinity by hand; the regex has already limited every other value to
        // a numeric shape.
        const double value = m.captured(5) == "+Inf" ? qInf() : m.captured(5).toDouble(&ok);
        if (types.value(family) == "histogram") {
            // _bucket, _count and _sum samples are renamed to the family below so the family
            // checks accept them; for example, with family x, x_bucket{le="1"} 2 followed by
            // x_bucket{le="+Inf"} 1 fails because 1 < 2.
            if (name == family + "_bucket") {
                if (value < lastBucket) return "falling bucket: " + line;
                lastBucket = value;
                if (line.contains("le=\"+Inf\"")) infBucket = value;
            } else if (name == family + "_count") {
                count = value;
            } else if (name != family + "_sum") {
                return "outside its histogram: " + line;
            }
            name = family;
        }
        if (name != family) return "sample outside its family: " + line;
        if (!helped.contains(name)) return "no HELP before: " + line;
        if (types.value(name) == "counter" && value < 0) return "negative counter: " + line;
    }
    // The last +Inf bucket seen has to equal the last _count seen.
    if (infBucket != count) return QStringLiteral("+Inf bucket differs from _count");
    return {};
}

// Returns the value of the first line that starts with the exact series and a space, or -1 if
// there is none, so labels must be written in the same order and quoting the server prints.
double Value(const QByteArray &text, const QByteArray &series) {
    for (const QByteArray &line : text.split('\n'))
        if (line.startsWith(series + ' ')) return line.mid(series.size() + 1).toDouble();
    return -1;
}

using MetricsTest = DirectoryTest;

TEST_F(MetricsTest, ScrapedWhileServingCountsRequestsAndPassesTheFormatCheck) {
    startServer();
    // The callback reads the server's text afresh on every scrape.
    MetricsServer metrics([this] { return m_server->metricsText(); });
    QString error;
    ASSERT_TRUE(metrics.listen(QHostAddress::LocalHost, 0, &error)) << error.toStdString();

    auto c = connect();
    const QByteArray id = registerUser(*c, "olga", "pw");
    EXPECT_TRUE(c->ask("W#", id).startsWith('Q'));
    EXPECT_EQ(c->ask("WU", "nobody"), "N");
    EXPECT_EQ(c->ask("L", id + ",wrong,2,1,,1"), "L0");
    // A login in flight while the scrape runs.
    c->send("L", id + ",pw,2,1,,1");
    const QByteArray answer = Scrape(metrics.serverPort());
    EXPECT_EQ(c->next(), "L1127.0.0.1");

    ASSERT_TRUE(answer.startsWith("HTTP/1.1 200 OK\r\n")) << answer.constData();
    EXPECT_TRUE(answer.contains("Content-Type: text/plain; version=0.0.4")) << answer.constData();
    const QByteArray text = answer.mid(answer.indexOf("\r\n\r\n") + 4);
    EXPECT_EQ(FormatProblems(text), QString()) << text.constData();
    // Only c is counted: the scrape goes to the metrics port, not to the directory.
    EXPECT_EQ(Value(text, "quorvex_directory_open_connections"), 1);
    EXPECT_EQ(Value(text, R"(quorvex_directory_requests_total{code="R",result="R1"})"), 1);
    EXPECT_EQ(Value(text, R"(quorvex_directory_requests_total{code="W#",result="Q"})"), 1);
    EXPECT_EQ(Value(text, R"(quorvex_directory_requests_total{code="WU",result="N"})"), 1);
    EXPECT_EQ(Value(text, R"(quorvex_directory_requests_total{code="L",result="L0"})"), 1);
    // The count comes from the one wrong password sent above.
    EXPECT_EQ(Value(text, "quorvex_directory_failed_checks_total"), 1);
    EXPECT_EQ(Value(text, "quorvex_directory_database_reachable"), 1);
    EXPECT_GE(Value(text, "quorvex_directory_store_latency_seconds_count"), 4);
    EXPECT_GE(Value(text, "quorvex_directory_hash_queue_length"), 0);

    const QByteArray after = Scrape(metrics.serverPort());
    // Once L1 has been read, the next scrape counts the successful login.
    EXPECT_EQ(Value(after.mid(after.indexOf("\r\n\r\n") + 4), "quorvex_directory_logins_total"), 1);
    EXPECT_TRUE(Scrape(metrics.serverPort(), "/other").startsWith("HTTP/1.1 404"));
}

// The bad texts are: a sample with no HELP or TYPE, an unquoted label value, no final newline, and
// a falling bucket.
TEST(MetricsFormat, TheCheckerRefusesBrokenText) {
    // The format check above must be able to fail.
    for (const char *bad :
         {"x 1\n", "# HELP x h\n# TYPE x counter\nx{a=b} 1\n", "# HELP x h\n# TYPE x counter\nx 1",
          "# HELP x h\n# TYPE x histogram\nx_bucket{le=\"1\"} 2\n"
          "x_bucket{le=\"+Inf\"} 1\nx_count 1\n"})
        EXPECT_NE(FormatProblems(bad), QString()) << bad;
    // The exposition of an empty Metrics has to pass the same check.
    EXPECT_EQ(FormatProblems(Metrics().exposition({})), QString());
}

}  // namespace
}  // namespace quorvex::directory::test
