// Damaged mavelor.ini and readme.txt: binary, 100 MB, one huge line, NUL bytes, invalid encoding.
// The start-up load and the manual finish (within the test's time limit), no slot points at a folder
// other than the one its text names, and leaving never drops the user's slots without a question.
#include "DestinationLoad.h"
#include "ExitCheck.h"
#include "Form1.h"
#include "Form2.h"
#include "ListFileFormat.h"
#include "Texts.h"
#include "WindowFixture.h"

#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRandomGenerator>
#include <QtTest>

namespace {
constexpr qint64 Huge = qint64(100) * 1024 * 1024;

// Writes the file in pieces, so that 100 MB never sit in memory twice.
bool writeDamaged(const QString& path, const QString& kind, const QByteArray& goodLines)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QRandomGenerator random(42);
    QByteArray chunk(1024 * 1024, Qt::Uninitialized);
    auto fill = [&](qint64 total, auto makeChunk) {
        for (qint64 done = 0; done < total; done += chunk.size()) {
            makeChunk();
            if (file.write(chunk.constData(), qMin<qint64>(chunk.size(), total - done)) < 0)
                return false;
        }
        return true;
    };
    auto randomChunk = [&] { random.fillRange(reinterpret_cast<quint32*>(chunk.data()), chunk.size() / 4); };
    if (kind == QLatin1String("binary 64 KiB"))
        return fill(64 * 1024, randomChunk);
    if (kind == QLatin1String("binary 100 MB"))
        return fill(Huge, randomChunk);
    if (kind == QLatin1String("100 MB of NUL bytes"))
        return file.resize(Huge); // sparse: cheap to make
    if (kind == QLatin1String("one line of 100 MB"))
        return fill(Huge, [&] { chunk.fill('a'); });
    if (kind == QLatin1String("huge first line, then good lines")) {
        return fill(Huge, [&] { chunk.fill('/'); }) && file.write("\r\n") == 2 && file.write(goodLines) >= 0;
    }
    if (kind == QLatin1String("huge quoted field")) {
        // An unclosed quote runs to the end of the file.
        return file.write("\"") == 1 && fill(Huge, [&] { chunk.fill('\n'); });
    }
    if (kind == QLatin1String("NUL bytes in a path"))
        return file.write(goodLines.left(goodLines.indexOf('\r')) + QByteArray("\0x", 2) + "\r\n" +
                          goodLines) >= 0;
    if (kind == QLatin1String("invalid UTF-8"))
        return file.write("\xff\xfe\r\n\xe5\x86\r\n/tmp/\xc0\xaf\r\n" + goodLines) >= 0;
    if (kind == QLatin1String("UTF-16 with byte order mark"))
        return file.write(QByteArray("\xff\xfe") +
                          QByteArray(reinterpret_cast<const char*>(QString::fromUtf8(goodLines).utf16()),
                                     goodLines.size() * 2)) >= 0;
    return false;
}
} // namespace

class TestFaultsInput : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void damaged_data();
    void damaged();

private:
    WindowFixture m_window;
};

void TestFaultsInput::init()
{
    m_window.begin();
}

void TestFaultsInput::cleanup()
{
    m_window.end();
}

void TestFaultsInput::damaged_data()
{
    QTest::addColumn<QString>("kind");
    for (const char* kind : {"binary 64 KiB", "binary 100 MB", "100 MB of NUL bytes", "one line of 100 MB",
                             "huge first line, then good lines", "huge quoted field", "NUL bytes in a path",
                             "invalid UTF-8", "UTF-16 with byte order mark"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

void TestFaultsInput::damaged()
{
    QFETCH(QString, kind);

    TestDir& dir = m_window.dir();
    const QString prog = dir.mkdir(QStringLiteral("prog"));
    const QString good = dir.mkdir(QStringLiteral("good"));
    dir.createFile(QStringLiteral("good/photo0012.jpg"), "x");
    const QByteArray goodLine = QFile::encodeName(good) + "/\r\n";
    const QString ini = prog + QStringLiteral("/mavelor.ini");
    const QString readme = prog + QStringLiteral("/readme.txt");
    QVERIFY(writeDamaged(ini, kind, goodLine.repeated(15)));
    QVERIFY(writeDamaged(readme, kind, goodLine.repeated(15)));
    const QByteArray iniBefore = fileChecksum(ini);

    Form1& form = m_window.make(prog);
    ScriptedHost& host = m_window.host();
    form.start();

    // A slot is usable only for a folder that exists under exactly the text it shows, and no slot
    // holds more than any path can be.
    for (int i = 0; i < SlotCount; ++i) {
        const QString text = form.CopyPath[i]->text();
        QVERIFY2(text.size() <= ListFile::MaxFieldBytes, qPrintable(QString::number(i)));
        if (form.StartRen[i]->isEnabled()) {
            QVERIFY2(!text.contains(QChar(0)) && QFileInfo(text).isDir(), qPrintable(text));
            QCOMPARE(QFile::decodeName(QFile::encodeName(text)), text);
        }
    }
    if (kind == QLatin1String("huge first line, then good lines")) {
        // Only the damaged line is lost: the others still reach their slots.
        QVERIFY(!form.StartRen[0]->isEnabled());
        for (int i = 1; i < SlotCount; ++i)
            QCOMPARE(form.CopyPath[i]->text(), good + QLatin1Char('/'));
    }

    // The manual shows a bounded part of the file.
    form.mText->trigger();
    Form2* manual = Form2::openFor(form);
    QVERIFY(manual);
    QVERIFY(manual->List1->count() <= ManualLimits::MaxRows + 1);
    for (int row = 0; row < manual->List1->count(); ++row)
        QVERIFY(manual->List1->item(row)->text().size() <= ManualLimits::MaxRowBytes);
    manual->close();

    // Leaving without a change asks nothing and writes nothing; the damaged file stays for the user.
    form.CmdEnd_Click();
    QVERIFY(host.shown().isEmpty());
    QCOMPARE(host.programEnds(), 1);
    QCOMPARE(fileChecksum(ini), iniBefore);

    // A slot the user set is never dropped silently: leaving asks, whatever the file holds.
    form.CopyPath[15]->setText(dir.mkdir(QStringLiteral("chosen")) + QLatin1Char('/'));
    host.queueAnswers({MsgBox::No});
    form.CmdEnd_Click();
    QCOMPARE(host.shown().size(), 1);
    QCOMPARE(host.shown().at(0).text, Texts::listFile().changedQuestion);
    QCOMPARE(host.programEnds(), 2);
    QCOMPARE(fileChecksum(ini), iniBefore);
}

QTEST_MAIN(TestFaultsInput)
#include "tst_faults_input.moc"
