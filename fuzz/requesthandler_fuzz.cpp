// The directory's request handling without sockets: a script of requests from a few loopback
// addresses, one after the other as one connection serves them, each a packet text whose
// fields are names, IDs and passwords seen earlier in the script or any bytes. A small store
// in memory stands behind it, with real (cheapest) password hashes on the hasher's worker.
// What must hold:
// - every request is answered exactly once, with the reply family of its code;
// - no reply, once on the wire, holds a packet mark except at its start;
// - a look-up answer has exactly its seven fields and names the user that ID registered;
// - nothing is granted without the password: a login, a profile change, a password change or
//   a second registration succeeds only with the password the user has at that moment.

#include <fuzzer/FuzzedDataProvider.h>

#include <QCoreApplication>
#include <QHash>
#include <QHostAddress>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "metrics.h"
#include "net/cipher.h"
#include "net/fields.h"
#include "net/packet.h"
#include "net/reassembler.h"
#include "passwordhasher.h"
#include "requesthandler.h"
#include "storepool.h"
#include "throttle.h"
#include "userstore.h"

using namespace quorvex;
using namespace quorvex::directory;

namespace {

[[noreturn]] void Fail(const char *what, const QByteArray &request, const QByteArray &reply) {
    std::fprintf(stderr, "request handler property broken: %s\nrequest [%s]\nreply [%s]\n", what,
                 request.toPercentEncoding().constData(), reply.toPercentEncoding().constData());
    std::abort();
}

// Users in memory; names are unique ignoring ASCII case, like the SQLite store's.
class MemoryStore : public UserStore {
public:
    std::optional<UserRecord> findById(qint64 id, QString *) override {
        const auto it = m_users.find(id);
        if (it == m_users.end()) return std::nullopt;
        return it->second;
    }
    std::optional<UserRecord> findByName(QByteArrayView name, QString *) override {
        for (const auto &[id, u] : m_users)
            if (u.name.toLower() == name.toByteArray().toLower()) return u;
        return std::nullopt;
    }
    AddResult addUser(QByteArrayView name, QByteArrayView hash, qint64 now, qint64 *id,
                      QString *error) override {
        if (findByName(name, error)) return AddResult::NameTaken;
        UserRecord u;
        u.id = *id = ++m_lastId;
        u.name = name.toByteArray();
        u.passwordHash = hash.toByteArray();
        u.lastUpdate = now;
        m_users[u.id] = u;
        return AddResult::Added;
    }
    bool updateLogin(qint64 id, int presence, int mood, QByteArrayView ip, qint64 now,
                     QString *) override {
        UserRecord &u = m_users.at(id);
        u.presence = presence;
        u.mood = mood;
        u.ip = ip.toByteArray();
        u.lastUpdate = now;
        return true;
    }
    bool updateEmail(qint64 id, QByteArrayView email, QString *) override {
        m_users.at(id).email = email.toByteArray();
        return true;
    }
    bool updatePasswordHash(qint64 id, QByteArrayView hash, QString *) override {
        m_users.at(id).passwordHash = hash.toByteArray();
        return true;
    }

private:
    std::map<qint64, UserRecord> m_users;
    qint64 m_lastId = 0;
};

// What the script has taught the harness so far: users it registered and their passwords.
struct Known {
    QByteArray name;
    QByteArray password;
};

QByteArray Pick(FuzzedDataProvider &in, const std::vector<QByteArray> &from) {
    if (from.empty() || in.ConsumeBool()) {
        const std::string s = in.ConsumeRandomLengthString(16);
        return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
    }
    return from[in.ConsumeIntegralInRange<size_t>(0, from.size() - 1)];
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    StorePool store(std::make_unique<MemoryStore>());  // jobs run at once on this thread
    PasswordHasher hasher(PasswordHasher::Limits::Minimum(), 1);
    Throttle throttle(Throttle::Options{});
    Metrics metrics;
    RequestHandler handler(store, hasher, throttle, metrics, RequestHandler::Options{});

    std::map<qint64, Known> users;
    std::vector<QByteArray> ids, names, passwords;
    const char *const codes[] = {"R", "L", "W#", "WU", "U", "C"};

    for (int step = 0; step < 12 && in.remaining_bytes() > 0; ++step) {
        QByteArray code;
        if (in.ConsumeIntegralInRange(0, 9) == 0) {
            const std::string s = in.ConsumeRandomLengthString(2);
            code = QByteArray(s.data(), static_cast<qsizetype>(s.size()));
        } else {
            code = codes[in.ConsumeIntegralInRange(0, 5)];
        }
        QByteArray body;
        const int fieldCount = in.ConsumeIntegralInRange(0, 7);
        for (int k = 0; k < fieldCount; ++k) {
            if (k > 0) body += ',';
            switch (in.ConsumeIntegralInRange(0, 3)) {
                case 0: body += Pick(in, ids); break;
                case 1: body += Pick(in, names); break;
                case 2: body += Pick(in, passwords); break;
                default: body += QByteArray::number(in.ConsumeIntegralInRange(0, 5));
            }
        }
        const QByteArray packet = PlainPacket(code, body);
        const std::optional<Request> request = ParseRequest(packet);
        if (!request) {
            if (packet.size() > kHeaderLength)
                Fail("a request with a code was not parsed", packet, {});
            continue;
        }
        if (request->code + request->body != code + body)
            Fail("parse changed the request", packet, {});
        if (!RequestHandler::IsKnown(request->code)) continue;
        RequestHandler::Describe(*request);

        const QHostAddress peer(QStringLiteral("127.0.0.%1").arg(in.ConsumeIntegralInRange(1, 3)));
        int answers = 0;
        QByteArray reply;
        handler.handle(*request, peer, [&](const RequestHandler::Outcome &o) {
            ++answers;
            reply = o.reply;
        });
        while (hasher.pending() > 0 || store.pending() > 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents();
        if (answers != 1) Fail("not answered exactly once", packet, reply);

        const QByteArray &c = request->code;
        const char family = c == "R" ? 'R' : c == "L" ? 'L' : c == "U" ? 'U' : c == "C" ? 'P' : 'Q';
        if (reply.isEmpty() || (reply[0] != family && !(family == 'Q' && reply == "N")))
            Fail("reply of the wrong family", packet, reply);
        if (PacketReassembler::findMark(EncipheredPacket("!", reply), 1) >= 0)
            Fail("a reply holds a packet mark", packet, reply);

        const ParsedFields f = ParseFields(request->body);
        auto known = [&](const QByteArray &idText) -> const Known * {
            bool ok = false;
            const qint64 id = idText.toLongLong(&ok);
            const auto it = ok ? users.find(id) : users.end();
            return it == users.end() ? nullptr : &it->second;
        };
        if (reply.startsWith("R1")) {
            const qint64 id = reply.mid(2).toLongLong();
            if (id <= 0 || users.count(id)) Fail("a new ID handed out twice", packet, reply);
            users[id] = {f[1], f[2]};
            ids.push_back(QByteArray::number(id));
            names.push_back(f[1]);
            passwords.push_back(f[2]);
        } else if (reply.startsWith("R2")) {
            const ParsedFields r = ParseFields(reply.mid(2));
            const Known *k = known(r[1]);
            if (!k || k->password != f[2] || k->name.toLower() != f[1].toLower())
                Fail("registered again without the password", packet, reply);
        } else if (reply.startsWith("L1") || reply == "U1") {
            const Known *k = known(f[1]);
            if (!k || k->password != f[2]) Fail("granted without the password", packet, reply);
        } else if (reply == "P1") {
            Known *k = const_cast<Known *>(known(f[1]));
            if (!k || k->password != f[2])
                Fail("password changed without the old one", packet, reply);
            k->password = f[3];
            passwords.push_back(f[3]);
        } else if (reply.startsWith('Q')) {
            const ParsedFields q = ParseFields(reply.mid(1));
            if (q.count() != 7) Fail("a look-up answer without its seven fields", packet, reply);
            const Known *k = known(q[1]);
            if (!k || k->name != q[2]) Fail("a look-up names another user", packet, reply);
            if (c == "W#" && LeadingNumber(q[1]) != LeadingNumber(request->body))
                Fail("a look-up by ID answers another ID", packet, reply);
        }
    }
    return 0;
}
