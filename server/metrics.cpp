/*
 * Counts requests, logins, throttle events and store latencies in plain fields, and renders them
 * in a fixed order as Prometheus text together with gauges the caller supplies. MetricsServer
 * accepts HTTP connections and, once a request's headers are complete, answers GET or HEAD on
 * /metrics or / with whatever its text callback returns, then closes the connection. A connection
 * is cut off when its request grows past a size limit or when a timer runs out.
 */
#include "metrics.h"

#include <QTcpSocket>
#include <QTimer>

namespace quorvex::directory {

namespace {
// A request whose headers have not ended within 8 KiB is aborted; kRequestTimeoutMs bounds how
// long a connection may stay open before it is aborted too.
constexpr qsizetype kMaxRequestBytes = 8 * 1024;
constexpr int kRequestTimeoutMs = 5000;

// 'g' with 17 significant digits is enough to read the same double back from the text.
QByteArray Number(double v) { return QByteArray::number(v, 'g', 17); }

void Header(QByteArray &out, const char *name, const char *type, const char *help) {
    out += QByteArray("# HELP ") + name + ' ' + help + "\n# TYPE " + name + ' ' + type + '\n';
}

// Label values are request and reply codes: printable ASCII, but escaped all the same.
QByteArray Label(const QByteArray &value) {
    // Escapes backslash and double quote, writes a newline as \n, and turns any other byte outside
    // printable ASCII, bytes above 127 included, into '?', so a label value can never break its
    // line.
    QByteArray out;
    for (char c : value) {
        if (c == '\\' || c == '"') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += (c >= 0x20 && c < 0x7f) ? c : '?';
    }
    return out;
}
}  // namespace

void Metrics::countRequest(const QByteArray &code, const QByteArray &result) {
    // operator[] inserts a zero count for a new (code, result) pair before incrementing it.
    ++m_requests[qMakePair(code, result)];
}

void Metrics::observeStore(double seconds) {
    // Buckets are cumulative: one observation increments every bucket whose bound it does not
    // exceed. Example: 0.003 s skips 0.0005 to 0.0025 and increments the nine from 0.005 to 2.5;
    // anything above 2.5 s only reaches the count, which serves as +Inf.
    for (size_t k = 0; k < kBuckets.size(); ++k)
        if (seconds <= kBuckets[k]) ++m_storeBuckets[k];
    ++m_storeCount;
    m_storeSum += seconds;
}

QByteArray Metrics::exposition(const Gauges &g) const {
    QByteArray out;
    Header(out, "quorvex_directory_open_connections", "gauge", "Client connections open now.");
    out += "quorvex_directory_open_connections " + QByteArray::number(g.openConnections) + '\n';
    Header(out, "quorvex_directory_requests_total", "counter",
           "Requests answered, by request code and reply code.");
    // QMap iterates in key order, so request lines come out sorted by request code, then by
    // result.
    for (auto it = m_requests.cbegin(); it != m_requests.cend(); ++it)
        out += "quorvex_directory_requests_total{code=\"" + Label(it.key().first) + "\",result=\"" +
               Label(it.key().second) + "\"} " + QByteArray::number(it.value()) + '\n';
    Header(out, "quorvex_directory_logins_total", "counter", "Successful logins and logouts.");
    out += "quorvex_directory_logins_total " + QByteArray::number(m_logins) + '\n';
    Header(out, "quorvex_directory_failed_checks_total", "counter",
           "Password checks that failed, unknown IDs included.");
    out += "quorvex_directory_failed_checks_total " + QByteArray::number(m_failedChecks) + '\n';
    Header(out, "quorvex_directory_throttle_blocks_total", "counter",
           "Times an address was throttled for failing too many checks.");
    out += "quorvex_directory_throttle_blocks_total " + QByteArray::number(m_throttleBlocks) + '\n';
    Header(out, "quorvex_directory_throttled_requests_total", "counter",
           "Requests refused unchecked because their address was throttled.");
    out += "quorvex_directory_throttled_requests_total " + QByteArray::number(m_throttledRequests) +
           '\n';
    Header(out, "quorvex_directory_hash_queue_length", "gauge",
           "Password hashes queued or running.");
    out += "quorvex_directory_hash_queue_length " + QByteArray::number(g.hashQueue) + '\n';
    Header(out, "quorvex_directory_store_queue_length", "gauge",
           "Store operations queued or running.");
    out += "quorvex_directory_store_queue_length " + QByteArray::number(g.storeQueue) + '\n';
    Header(out, "quorvex_directory_store_latency_seconds", "histogram",
           "Time the store took for each operation.");
    for (size_t k = 0; k < kBuckets.size(); ++k)
        out += "quorvex_directory_store_latency_seconds_bucket{le=\"" + Number(kBuckets[k]) +
               "\"} " + QByteArray::number(m_storeBuckets[k]) + '\n';
    out += "quorvex_directory_store_latency_seconds_bucket{le=\"+Inf\"} " +
           QByteArray::number(m_storeCount) + '\n';
    out += "quorvex_directory_store_latency_seconds_sum " + Number(m_storeSum) + '\n';
    out +=
        "quorvex_directory_store_latency_seconds_count " + QByteArray::number(m_storeCount) + '\n';
    Header(out, "quorvex_directory_database_reachable", "gauge",
           "1 while the store answers, 0 while its database is unreachable.");
    out += QByteArray("quorvex_directory_database_reachable ") + (g.databaseReachable ? "1" : "0") +
           '\n';
    return out;
}

MetricsServer::MetricsServer(std::function<QByteArray()> text, QObject *parent)
    : QObject(parent), m_text(std::move(text)) {
    connect(&m_server, &QTcpServer::newConnection, this, &MetricsServer::accept);
}

bool MetricsServer::listen(const QHostAddress &address, quint16 port, QString *error) {
    if (m_server.listen(address, port)) return true;
    *error = m_server.errorString();
    return false;
}

void MetricsServer::accept() {
    // Drains every pending connection on each newConnection signal; parenting each socket to this
    // object means sockets still open are deleted along with it.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        // The timer is a child of the socket and dies with it; if the socket is still there after
        // kRequestTimeoutMs, the timer aborts it.
        auto *timer = new QTimer(socket);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, socket, &QTcpSocket::abort);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::errorOccurred, socket, &QObject::deleteLater);
        timer->start(kRequestTimeoutMs);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            // Only the request line and headers matter; answer once they are complete.
            QByteArray seen = socket->property("seen").toByteArray() + socket->readAll();
            if (seen.size() > kMaxRequestBytes) return socket->abort();
            socket->setProperty("seen", seen);
            if (!seen.contains("\r\n\r\n") && !seen.contains("\n\n")) return;
            // Removes this handler from the socket, so bytes that arrive after the headers are
            // never read or answered a second time.
            socket->disconnect(this);
            // Only the request line is examined, first word method and second path, so "GET
            // /metrics?x=1 HTTP/1.1" gets 404 because the query is part of the path.
            const QByteArray line = seen.left(seen.indexOf('\n')).trimmed();
            const QList<QByteArray> parts = line.split(' ');
            QByteArray status = "200 OK", type = "text/plain; version=0.0.4; charset=utf-8", body;
            if (parts.size() < 2 || (parts[0] != "GET" && parts[0] != "HEAD")) {
                status = "405 Method Not Allowed";
                type = "text/plain";
                body = "GET /metrics\n";
            } else if (parts[1] != "/metrics" && parts[1] != "/") {
                status = "404 Not Found";
                type = "text/plain";
                body = "GET /metrics\n";
            } else {
                body = m_text();
            }
            socket->write("HTTP/1.1 " + status + "\r\nContent-Type: " + type +
                          "\r\nContent-Length: " + QByteArray::number(body.size()) +
                          "\r\nConnection: close\r\n\r\n" + (parts.value(0) == "HEAD" ? "" : body));
            // disconnectFromHost waits until the written reply has been sent before closing; the
            // disconnected signal then deletes the socket.
            socket->disconnectFromHost();
        });
    }
}

}  // namespace quorvex::directory
