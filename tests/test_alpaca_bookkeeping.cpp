// The Alpaca server's bookkeeping, by table: which connections it admits and
// ends, and which clients count as connected. The clock is the table's.
#include "ClientAttachments.h"
#include "ConnectionTable.h"

#include <QTest>

#include <algorithm>

using namespace std::chrono_literals;

namespace {
const ConnectionTable::Clock::time_point kStart{};
// Distinct keys for connections, as the server's connection handles are.
const int kKeys[8] = {};
const void* Key(int n)
{
    return &kKeys[n];
}
} // namespace

class TestAlpacaBookkeeping : public QObject {
    Q_OBJECT
private slots:
    void admission_data();
    void admission();
    void lateHeaders();
    void clients();
};

void TestAlpacaBookkeeping::admission_data()
{
    // Connections open before the new one, by address; the refusal it gets.
    QTest::addColumn<QStringList>("open");
    QTest::addColumn<QStringList>("closed");
    QTest::addColumn<QString>("newcomer");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("first") << QStringList{} << QStringList{} << "10.0.0.1"
                           << "";
    QTest::newRow("second from its address") << QStringList{"10.0.0.1"} << QStringList{} << "10.0.0.1"
                                             << "";
    QTest::newRow("third from its address")
        << QStringList{"10.0.0.1", "10.0.0.1"} << QStringList{} << "10.0.0.1"
        << "too many connections from one address";
    QTest::newRow("another address beside a full one")
        << QStringList{"10.0.0.1", "10.0.0.1"} << QStringList{} << "10.0.0.2"
        << "";
    QTest::newRow("one closed makes room")
        << QStringList{"10.0.0.1", "10.0.0.1"} << QStringList{"10.0.0.1"} << "10.0.0.1"
        << "";
    QTest::newRow("all full") << QStringList{"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4"} << QStringList{}
                              << "10.0.0.5"
                              << "too many connections";
    QTest::newRow("all full, one closed") << QStringList{"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4"}
                                          << QStringList{"10.0.0.3"} << "10.0.0.5"
                                          << "";
}

void TestAlpacaBookkeeping::admission()
{
    QFETCH(QStringList, open);
    QFETCH(QStringList, closed);
    QFETCH(QString, newcomer);
    QFETCH(QString, refusal);
    // Four in all, two from one address.
    ConnectionTable table(4, 2, 5s);
    for (int i = 0; i < open.size(); ++i)
        table.opened(Key(i), 100 + i, open[i].toStdString(), kStart);
    for (const QString& address : closed)
        table.closed(Key(int(open.indexOf(address))));
    const auto got = table.refusal(newcomer.toStdString());
    QCOMPARE(QString::fromStdString(got.value_or("")), refusal);
    QCOMPARE(table.size(), std::size_t(open.size() - closed.size()));
}

void TestAlpacaBookkeeping::lateHeaders()
{
    ConnectionTable table(10, 10, 5s);
    table.opened(Key(0), 10, "a", kStart);      // never sends a request
    table.opened(Key(1), 11, "a", kStart);      // its request begins in time, and is still answered at 6 s
    table.opened(Key(2), 12, "a", kStart);      // answered at 3 s: a new 5 s from then
    table.opened(Key(3), 13, "a", kStart + 2s); // opened later
    table.requestBegun(Key(1));
    table.requestBegun(Key(2));
    table.answered(Key(2), kStart + 3s);
    QVERIFY(table.late(kStart + 4999ms).empty());
    QCOMPARE(table.late(kStart + 5s), std::vector<int>{10});
    // Told once, however often asked.
    QVERIFY(table.late(kStart + 6s).empty());
    auto late = table.late(kStart + 8s);
    std::sort(late.begin(), late.end());
    QCOMPARE(late, (std::vector<int>{12, 13}));
    // A closed connection is never told: its socket number may be another's by then.
    table.opened(Key(4), 14, "a", kStart);
    table.closed(Key(4));
    table.closed(Key(1));
    QVERIFY(table.late(kStart + 60s).empty());
}

void TestAlpacaBookkeeping::clients()
{
    using Clock = ClientAttachments::Clock;
    const Clock::time_point start{};
    ClientAttachments attachments(5s);
    const std::string one = ClientKey(true, 1, "connection A");
    const std::string two = ClientKey(true, 2, "connection A");
    const std::string anonymous = ClientKey(false, 0, "connection A");
    const std::string zero = ClientKey(true, 0, "connection A");
    QVERIFY(one != two && one != anonymous && zero != anonymous);
    QCOMPARE(ClientKey(true, 1, "connection B"), one);

    attachments.attach(one, start, false);
    attachments.attach(two, start, true);
    attachments.attach(anonymous, start, false);
    QVERIFY(attachments.attached(one) && attachments.attached(two) && attachments.attached(anonymous));
    QVERIFY(!attachments.connecting(one, start));
    QVERIFY(attachments.connecting(two, start + 4999ms));
    QVERIFY(!attachments.connecting(two, start + 5s));
    // One client's false detaches that client only.
    attachments.detach(two);
    QVERIFY(attachments.attached(one) && !attachments.attached(two));
    // Its connection's end takes the client without a ClientID, not the others on it.
    attachments.connectionClosed("connection A");
    QVERIFY(!attachments.attached(anonymous));
    QVERIFY(attachments.attached(one));
    QCOMPARE(attachments.size(), std::size_t(1));
}

QTEST_GUILESS_MAIN(TestAlpacaBookkeeping)
#include "test_alpaca_bookkeeping.moc"
