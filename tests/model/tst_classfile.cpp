#include "model/ClassFile.h"
#include "model/WebLayout.h"

#include <QFile>
#include <QTest>

// Class files as javac writes them, read for the name they give themselves;
// and where each other kind of file belongs in the application.
class TestClassFile : public QObject
{
    Q_OBJECT

private slots:
    void readsTheNameJavacWrote_data();
    void readsTheNameJavacWrote();
    void otherFilesByTheirNames_data();
    void otherFilesByTheirNames();
};

void TestClassFile::readsTheNameJavacWrote_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("path");
    QTest::newRow("no package") << "greeter" << "Greeter.class";
    // Its pool holds a Long and a Double (two entries each), and the lambda's
    // method handle, method type and invokedynamic entries.
    QTest::newRow("a package, wide constants, a lambda") << "cart-with-long-and-lambda" << "shop/Cart.class";
    QTest::newRow("a nested class") << "nested" << "shop/Cart$Line.class";
}

void TestClassFile::readsTheNameJavacWrote()
{
    QFETCH(QString, file);
    QFETCH(QString, path);
    const classfile::Result result = classfile::read(QStringLiteral(BREWDECK_CLASS_SAMPLES "/") + file);
    QVERIFY(result.ok());
    QCOMPARE(result.relativePath(), path);
}

void TestClassFile::otherFilesByTheirNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("place");
    QTest::newRow("page") << "index.jsp" << "";
    QTest::newRow("fragment") << "header.jspf" << "";
    QTest::newRow("HTML") << "start.html" << "";
    QTest::newRow("stylesheet") << "site.css" << "";
    QTest::newRow("image") << "logo.PNG" << "";
    QTest::newRow("deployment descriptor") << "web.xml" << "WEB-INF";
    QTest::newRow("another XML file") << "beans.xml" << "";
    QTest::newRow("tag library descriptor") << "functions.tld" << "WEB-INF";
    QTest::newRow("JAR") << "taglibs-standard-impl.jar" << "WEB-INF/lib";
    QTest::newRow("JAR in capitals") << "OLD.JAR" << "WEB-INF/lib";
    QTest::newRow("a name with no dot") << "README" << "";
    QTest::newRow("the server's own descriptor") << "tomcat-web.xml" << "WEB-INF";
    // The server reads web.xml by that name only; its other names are web content.
    QTest::newRow("web.xml of another case") << "Web.xml" << "";
    QTest::newRow("context in capitals") << "CONTEXT.XML" << "META-INF";
    QTest::newRow("manifest") << "MANIFEST.MF" << "META-INF";
}

void TestClassFile::otherFilesByTheirNames()
{
    QFETCH(QString, name);
    QFETCH(QString, place);
    QCOMPARE(weblayout::relativePath(weblayout::folderOfName(name)), place);
}

QTEST_GUILESS_MAIN(TestClassFile)
#include "tst_classfile.moc"
