#pragma once
// A fresh PostgreSQL database per test, on the throwaway cluster scripts/with-postgres.sh
// starts (QUORVEX_TEST_PG). Without that cluster the test fails under CI and is skipped, loudly,
// on a developer's machine.

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <atomic>
#include <cstdlib>

namespace quorvex::directory::test {

class PgDatabase {
public:
    static QByteArray AdminUri() { return qgetenv("QUORVEX_TEST_PG"); }
    static bool InCi() { return qgetenv("CI") == "true"; }

    // Creates the database; false with *why when there is no cluster or it refused.
    bool create(QString *why) {
        if (AdminUri().isEmpty()) {
            *why = QStringLiteral(
                "QUORVEX_TEST_PG is not set: run the tests through "
                "scripts/with-postgres.sh (scripts/test.sh does)");
            return false;
        }
        static std::atomic<int> counter{0};
        m_name =
            "quorvex_test_" + QByteArray::number(getpid()) + '_' + QByteArray::number(++counter);
        if (!admin("CREATE DATABASE " + m_name, why)) {
            m_name.clear();
            return false;
        }
        QByteArray uri = AdminUri();
        m_uri = uri.left(uri.lastIndexOf('/') + 1) + m_name;
        return true;
    }
    ~PgDatabase() {
        QString ignored;
        if (!m_name.isEmpty())
            admin("DROP DATABASE IF EXISTS " + m_name + " WITH (FORCE)", &ignored);
    }
    const QByteArray &uri() const { return m_uri; }

    // Runs one statement in this database; the first column of the first row, or an empty
    // text (and a failed expectation) when it failed.
    QByteArray query(const QByteArray &sql) const {
        PGconn *c = PQconnectdb(m_uri.constData());
        PGresult *r = PQexec(c, sql.constData());
        const ExecStatusType s = PQresultStatus(r);
        EXPECT_TRUE(s == PGRES_TUPLES_OK || s == PGRES_COMMAND_OK) << PQerrorMessage(c);
        QByteArray out;
        if (s == PGRES_TUPLES_OK && PQntuples(r) > 0) out = PQgetvalue(r, 0, 0);
        PQclear(r);
        PQfinish(c);
        return out;
    }

    // Stops and starts the whole cluster (every test's database goes away meanwhile).
    static bool Control(const char *what) {
        const QString ctl = QString::fromLocal8Bit(qgetenv("QUORVEX_TEST_PG_CTL"));
        if (ctl.isEmpty()) return false;
        return QProcess::execute(ctl, {QString::fromLatin1(what)}) == 0;
    }

private:
    static bool admin(const QByteArray &sql, QString *why) {
        PGconn *c = PQconnectdb(AdminUri().constData());
        bool ok = PQstatus(c) == CONNECTION_OK;
        if (ok) {
            PGresult *r = PQexec(c, sql.constData());
            ok = PQresultStatus(r) == PGRES_COMMAND_OK;
            PQclear(r);
        }
        if (!ok) *why = QString::fromUtf8(PQerrorMessage(c));
        PQfinish(c);
        return ok;
    }

    QByteArray m_name, m_uri;
};

// In a test body: a fresh database in `db`, or a failure (CI) / loud skip (elsewhere).
#define QX_REQUIRE_POSTGRES(db)                                                              \
    do {                                                                                     \
        QString why_;                                                                        \
        if (!(db).create(&why_)) {                                                           \
            if (::quorvex::directory::test::PgDatabase::InCi())                              \
                FAIL() << "PostgreSQL is required under CI: " << why_.toStdString();         \
            GTEST_SKIP() << "*** PostgreSQL test SKIPPED: " << why_.toStdString() << " ***"; \
        }                                                                                    \
    } while (false)

}  // namespace quorvex::directory::test
