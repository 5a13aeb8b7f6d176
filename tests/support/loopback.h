#pragma once
// Ports and settings for programs under test, all on 127.0.0.1. Qt Core and Network only, so
// that the test programs that run no windows (the soak test) share them too.

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>

namespace quorvex::test {

// A port nobody listens on right now (0 when none could be had).
inline quint16 FreePort(const QHostAddress &address = QHostAddress::LocalHost) {
    QTcpServer probe;
    probe.listen(address, 0);
    return probe.serverPort();
}

// The Quorvex.ini every test client runs with, on loopback addresses only: the directory on
// 127.0.0.1, the client listening on localIP (another 127.x address for a second client) and
// localPort (a free one when 0); extra lines follow.
inline QByteArray TestIni(quint16 directoryPort, const QByteArray &extra = {},
                          quint16 localPort = 0, const QByteArray &localIP = "127.0.0.1") {
    if (localPort == 0) localPort = FreePort(QHostAddress(QString::fromLatin1(localIP)));
    return "DirectoryServer=127.0.0.1\r\nDirectoryPort=" + QByteArray::number(directoryPort) +
           "\r\nDSTimeout=30\r\nLocalIP=" + localIP +
           "\r\nLocalPort=" + QByteArray::number(localPort) +
           "\r\nVerifyIP=0\r\nAutoScan=0\r\nMsgMode=0\r\n" + extra;
}

// The lines of a registered user.
inline QByteArray RegisteredUser(const QByteArray &id = "7", const QByteArray &name = "Alice",
                                 const QByteArray &password = "pw") {
    return "UserID=" + id + "\r\nUserName=" + name + "\r\nPassword=" + password + "\r\n";
}

}  // namespace quorvex::test
