/*
 * Checks describeTypeLibrary in two ways. First, the interface description embedded in the
 * executable must yield the interface name, library id, version, interface id and class id
 * declared by the program's constants, and no members. Second, a table of hand-written XML cases
 * pins down the reader's behaviour. Only the first interface is read. Only its own id annotation
 * is used, not ones nested in members. Methods and properties both count as members. Input with no
 * interface, broken XML or plain text yields no value.
 */
#include "app/AutomationIds.h"
#include "app/TypeLibrary.h"
#include "res/RegistrationResources.h"

#include <QTest>

// The interface description the executable carries declares the program's
// fixed identifiers; start-up relies on it and no longer reads it. The reader
// also judges registered descriptions when unregistering, so its own cases
// are here too.
class TestInterfaceDescription : public QObject
{
    Q_OBJECT

private slots:
    void carriedDescriptionDeclaresTheFixedIds();
    void reader_data();
    void reader();
};

void TestInterfaceDescription::carriedDescriptionDeclaresTheFixedIds()
{
    // An empty optional means the description could not be read.
    const std::optional<TypeLibraryInfo> info = describeTypeLibrary(res::documentInterfaceDescription());
    QVERIFY(info);
    QCOMPARE(info->interfaceName, QLatin1String(kDocumentInterfaceName));
    QCOMPARE(info->libraryId, LIBID_Brewdeck);
    // The version is major.minor; for example, a major of 1 and a minor of 0 give "1.0".
    QCOMPARE(info->libraryVersion, QStringLiteral("%1.%2").arg(kTypeLibraryMajor).arg(kTypeLibraryMinor));
    QCOMPARE(info->interfaceId, IID_IBrewdeck);
    QCOMPARE(info->classId, CLSID_BrewdeckDoc);
    QCOMPARE(info->memberCount, 0);
}

void TestInterfaceDescription::reader_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QString>("interfaceName");
    QTest::addColumn<QString>("libraryId");
    QTest::addColumn<int>("memberCount");

    // The id annotation sits directly inside the interface, where the reader takes it.
    const QByteArray id = R"(<annotation name="Brewdeck.TypeLibrary.Id" value="{D9B135CE-01B7-4E87-9F71-D4BA85AF129A}"/>)";
    QTest::newRow("one interface") << "<node><interface name=\"A.B\">" + id + "</interface></node>" << true << "A.B"
                                   << "{d9b135ce-01b7-4e87-9f71-d4ba85af129a}" << 0;
    QTest::newRow("members counted, nested annotations not ids")
        << QByteArray("<node><interface name=\"A.B\"><method name=\"M\"><annotation name=\"Brewdeck.TypeLibrary.Id\" "
                      "value=\"{D9B135CE-01B7-4E87-9F71-D4BA85AF129A}\"/></method><property name=\"P\" type=\"s\" "
                      "access=\"read\"/></interface></node>")
        << true << "A.B" << QUuid().toString() << 2;
    // The second interface's id and method are ignored, so the first interface gives a null id and
    // 0 members.
    QTest::newRow("only the first interface counts")
        << "<node><interface name=\"A.B\"/><interface name=\"C.D\">" + id + "<method name=\"M\"/></interface></node>"
        << true << "A.B" << QUuid().toString() << 0;
    QTest::newRow("no interface") << QByteArray("<node/>") << false << QString() << QString() << 0;
    // The interface and id are present, but the unclosed elements still make the whole input
    // unreadable.
    QTest::newRow("broken XML") << "<node><interface name=\"A.B\">" + id << false << QString() << QString() << 0;
    QTest::newRow("not XML") << QByteArray("Registered for this user") << false << QString() << QString() << 0;
}

void TestInterfaceDescription::reader()
{
    QFETCH(QByteArray, xml);
    QFETCH(bool, readable);
    QFETCH(QString, interfaceName);
    QFETCH(QString, libraryId);
    QFETCH(int, memberCount);

    const std::optional<TypeLibraryInfo> info = describeTypeLibrary(xml);
    QCOMPARE(info.has_value(), readable);
    if (!readable)
        return;
    QCOMPARE(info->interfaceName, interfaceName);
    // Ids are compared as strings, so a null QUuid and a lower-case id can be written out in the
    // table.
    QCOMPARE(info->libraryId.toString(), libraryId);
    QCOMPARE(info->memberCount, memberCount);
}

QTEST_GUILESS_MAIN(TestInterfaceDescription)
#include "tst_interfacedescription.moc"
