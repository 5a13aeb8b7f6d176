#pragma once
// The directory's counters, and a small HTTP endpoint that shows them in the Prometheus text
// format (version 0.0.4). Everything here lives on the event-loop thread.

#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QObject>
#include <QTcpServer>
#include <array>
#include <functional>

namespace quorvex::directory {

class Metrics {
public:
    // What is read at scrape time rather than counted.
    struct Gauges {
        int openConnections = 0;
        int hashQueue = 0;
        int storeQueue = 0;
        bool databaseReachable = true;
    };

    // code is the request code ("W#", "L", ...), result the reply code with its sub-code
    // digit ("L1", "Q", "N"), or "none" when nothing was sent back.
    void countRequest(const QByteArray &code, const QByteArray &result);
    void countLogin() { ++m_logins; }
    void countFailedCheck() { ++m_failedChecks; }
    void countThrottleBlock() { ++m_throttleBlocks; }
    void countThrottledRequest() { ++m_throttledRequests; }
    void observeStore(double seconds);

    QByteArray exposition(const Gauges &gauges) const;

private:
    static constexpr std::array<double, 12> kBuckets = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
                                                        0.05,   0.1,   0.25,   0.5,   1,    2.5};
    QMap<QPair<QByteArray, QByteArray>, quint64> m_requests;
    quint64 m_logins = 0, m_failedChecks = 0, m_throttleBlocks = 0, m_throttledRequests = 0;
    std::array<quint64, kBuckets.size()> m_storeBuckets{};
    quint64 m_storeCount = 0;
    double m_storeSum = 0;
};

// Answers GET /metrics with whatever text() gives; one request per connection, small and
// bounded, closed after the answer.
class MetricsServer : public QObject {
    Q_OBJECT
public:
    explicit MetricsServer(std::function<QByteArray()> text, QObject *parent = nullptr);
    bool listen(const QHostAddress &address, quint16 port, QString *error);
    quint16 serverPort() const { return m_server.serverPort(); }

private:
    void accept();

    std::function<QByteArray()> m_text;
    QTcpServer m_server;
};

}  // namespace quorvex::directory
