/*
 * Tests for the manual window Form2, opened from the main window's menu action, which shows
 * readme.txt from the main window's folder as one list row per line. init() makes the main window
 * over an empty temporary folder, and each test writes readme.txt before calling openManual(). The
 * tests cover how lines are split, the caps on row length, row count and total bytes, files that
 * cannot be read, and the manual window's layout, focus and accessible names. Others check that a
 * second opening reuses the open window, that Enter and both ways of closing return to the main
 * window, and that a main window hidden meanwhile is reloaded and reset when the manual closes.
 */
#include "Accessible.h"
#include "Form1.h"
#include "Form2.h"
#include "Texts.h"
#include "WindowFixture.h"
#include "ui/DirList.h"
#include "ui/FileList.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStringDecoder>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
// Builds count copies of line, each ended with CR LF, and reserves the full size up front. For
// example, ("r", 3) gives "r\r\nr\r\nr\r\n", which is 9 bytes.
QByteArray repeatedLines(const QByteArray& line, int count)
{
    QByteArray bytes;
    bytes.reserve((line.size() + 2) * count);
    for (int i = 0; i < count; ++i)
        bytes += line + "\r\n";
    return bytes;
}

// An unreadable file is shown as one row that names readme.txt and carries the cannot-read
// message; the test checks both parts.
bool isUnreadableRow(const QString& row)
{
    return row.contains(QStringLiteral("readme.txt")) && row.contains(QStringLiteral("読み込めません"));
}
} // namespace

class TestManualWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void rows_data();
    void rows();
    void unreadable_data();
    void unreadable();
    void byteBound();
    void hugeBinaryFile();
    void window();
    void secondOpeningKeepsOneCopy();
    void enterPressesClose_data();
    void enterPressesClose();
    void closingShowsMainWindow_data();
    void closingShowsMainWindow();
    void closingAfterMainWindowClosedReloadsIt();
    void reopenedMainWindowLooksAsAtStart();
    void shippedManual();

private:
    // Triggers the menu action and returns the window that Form2::openFor reports for the main
    // window.
    Form2* openManual();

    WindowFixture m_window;
    TestDir* m_dir = nullptr;
    Form1* m_form = nullptr;
};

void TestManualWindow::init()
{
    m_window.begin();
    m_dir = &m_window.dir();
    // The form is made over the test folder itself, so a readme.txt created there is the file the
    // manual reads.
    m_form = &m_window.make(m_dir->path());
    QVERIFY(m_window.show());
}

void TestManualWindow::cleanup()
{
    m_window.end();
}

Form2* TestManualWindow::openManual()
{
    // The trigger must come first: openFor is only asked for the window after the action has run.
    m_form->mText->trigger();
    return Form2::openFor(*m_form);
}

void TestManualWindow::rows_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("three lines, no final CR LF")
        << QByteArray("one\r\ntwo\r\nthree") << QStringList{"one", "two", "three"};
    QTest::newRow("final CR LF adds no row") << QByteArray("one\r\ntwo\r\n") << QStringList{"one", "two"};
    QTest::newRow("empty lines stay in place")
        << QByteArray("\r\none\r\n\r\n\r\ntwo\r\n\r\n") << QStringList{"", "one", "", "", "two", ""};
    QTest::newRow("empty file") << QByteArray() << QStringList{};
    QTest::newRow("one empty line") << QByteArray("\r\n") << QStringList{""};
    QTest::newRow("blanks kept") << QByteArray("  indented\t \r\n") << QStringList{"  indented\t "};
    // A bare LF also ends a line.
    QTest::newRow("LF only") << QByteArray("one\ntwo") << QStringList{"one", "two"};
    QTest::newRow("japanese") << QStringLiteral("説明書\r\nｶﾀｶﾅ､｡\r\n").toUtf8()
                              << QStringList{QStringLiteral("説明書"), QStringLiteral("ｶﾀｶﾅ､｡")};
    // NUL bytes are kept inside the row rather than ending it, so "a\0b" becomes a row of 3
    // characters.
    QTest::newRow("NUL bytes") << QByteArray("a\0b\r\nc", 6)
                               << QStringList{QString::fromLatin1("a\0b", 3), "c"};

    // A row keeps at most MaxRowBytes of its line; the rest of the line is dropped, the next line follows.
    const int cut = int(ManualLimits::MaxRowBytes);
    QTest::newRow("line at the row bound")
        << QByteArray(QByteArray(cut, 'x') + "\r\nnext") << QStringList{QString(cut, u'x'), "next"};
    // Only the first cut bytes of a long line are kept. The rest up to the line end is skipped, so
    // "next" still starts its own row.
    QTest::newRow("overlong line cut")
        << QByteArray(QByteArray(3 * cut + 17, 'x') + "\r\nnext") << QStringList{QString(cut, u'x'), "next"};
    // A line one byte over the bound loses exactly that byte, and the following CR LF still ends
    // the row.
    QTest::newRow("overlong line, CR at the cut")
        << QByteArray(QByteArray(cut + 1, 'x') + "\r\nnext") << QStringList{QString(cut, u'x'), "next"};
    QTest::newRow("overlong line, LF only")
        << QByteArray(QByteArray(cut + 1, 'x') + "\nnext") << QStringList{QString(cut, u'x'), "next"};
    // A long last line with no line end is cut the same way, and no notice row follows it.
    QTest::newRow("overlong last line") << QByteArray(cut + 1, 'x') << QStringList{QString(cut, u'x')};

    QTest::newRow("rows up to the bound") << repeatedLines("r", ManualLimits::MaxRows)
                                          << QStringList(ManualLimits::MaxRows, QStringLiteral("r"));
    // Past MaxRows lines, the extra lines are replaced by one notice row, so the list holds
    // MaxRows + 1 rows.
    QTest::newRow("rows past the bound")
        << repeatedLines("r", ManualLimits::MaxRows + 5)
        << QStringList(ManualLimits::MaxRows, QStringLiteral("r")) + QStringList{Texts::manualCutRow()};
}

void TestManualWindow::rows()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, expected);
    m_dir->createFile(QStringLiteral("readme.txt"), file);
    Form2* manual = openManual();
    QVERIFY(manual);
    QCOMPARE(rowsOf(manual->List1), expected);
}

void TestManualWindow::unreadable_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing") << "missing";
    QTest::newRow("folder") << "folder";
#ifdef Q_OS_UNIX
    QTest::newRow("no read permission") << "no read permission";
    QTest::newRow("named pipe") << "named pipe";
#endif
}

void TestManualWindow::unreadable()
{
    QFETCH(QString, kind);
    const QString path = m_dir->filePath(QStringLiteral("readme.txt"));
    if (kind == QLatin1String("folder")) {
        m_dir->mkdir(QStringLiteral("readme.txt"));
    }
#ifdef Q_OS_UNIX
    if (kind == QLatin1String("no read permission")) {
        m_dir->createFile(QStringLiteral("readme.txt"), "secret\r\n");
        // Only write permission is left, so opening for reading should fail. An account that can
        // still read, such as root, cannot show the case, and the test skips.
        QFile::setPermissions(path, QFileDevice::WriteOwner);
        if (QFile(path).open(QIODevice::ReadOnly))
            QSKIP("this user reads files regardless of permissions");
    }
    // Opening a pipe for reading would wait for a writer for ever.
    if (kind == QLatin1String("named pipe"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
#endif
    Form2* manual = openManual();
    QVERIFY(manual);
    QCOMPARE(manual->List1->count(), 1);
    // The failure message prints the row, so a wrong message text is visible in the log.
    QVERIFY2(isUnreadableRow(manual->List1->item(0)->text()), qPrintable(manual->List1->item(0)->text()));
    // The tooltip carries the full path, and TextFile keeps the same path even though nothing was
    // read.
    QCOMPARE(manual->List1->item(0)->toolTip(), path);
    QCOMPARE(manual->TextFile, path);
}

void TestManualWindow::byteBound()
{
    // Lines of 1000 bytes: reading stops once MaxBytes have been shown, with a last row saying so.
    const QByteArray line(1000, 'b');
    // Each line takes 1002 bytes, and 100 lines beyond the bound are written. For example, were
    // MaxBytes 10020, 110 lines would be written and 10 rows would be shown before the notice.
    const int lines = int(ManualLimits::MaxBytes / (line.size() + 2)) + 100;
    m_dir->createFile(QStringLiteral("readme.txt"), repeatedLines(line, lines));
    Form2* manual = openManual();
    QVERIFY(manual);
    const QStringList rows = rowsOf(manual->List1);
    QVERIFY(rows.size() < lines);
    QCOMPARE(rows.last(), Texts::manualCutRow());
    const QStringList shown = rows.mid(0, rows.size() - 1);
    QCOMPARE(shown, QStringList(shown.size(), QString::fromLatin1(line)));
    // The shown rows must reach MaxBytes and overshoot it by less than one line, so reading stops
    // at the first line that meets the bound.
    const qint64 shownBytes = qint64(shown.size()) * (line.size() + 2);
    QVERIFY(shownBytes >= ManualLimits::MaxBytes);
    QVERIFY(shownBytes < ManualLimits::MaxBytes + line.size() + 2);
}

void TestManualWindow::hugeBinaryFile()
{
    // 100 MB of NUL bytes without a line end (sparse, so cheap to make): one cut row, then the notice.
    const QString path = m_dir->createFile(QStringLiteral("readme.txt"));
    {
        QFile file(path);
        // resize extends the empty file with zero bytes. The file goes out of scope and closes
        // before the manual opens it.
        QVERIFY(file.resize(qint64(100) * 1024 * 1024));
    }
    Form2* manual = openManual();
    QVERIFY(manual);
    QCOMPARE(rowsOf(manual->List1),
             (QStringList{QString(int(ManualLimits::MaxRowBytes), QChar(0)), Texts::manualCutRow()}));
}

void TestManualWindow::window()
{
    m_dir->createFile(QStringLiteral("readme.txt"), "line\r\n");
    Form2* manual = openManual();
    QVERIFY(manual);
    QVERIFY(QTest::qWaitForWindowExposed(manual));
    QCOMPARE(manual->windowTitle(), QStringLiteral("Mavelor操作説明"));
    QCOMPARE(manual->Command1->text(), QStringLiteral("&Close"));
    QVERIFY(manual->Command1->isDefault());
    // Client area 7320 x 4050 twips, placed 45 and 330 twips from the screen's top-left corner.
    QCOMPARE(manual->size(), QSize(488, 270));
    QCOMPARE(manual->minimumSize(), manual->maximumSize());
    QCOMPARE(manual->geometry().topLeft(), manual->screen()->geometry().topLeft() + QPoint(3, 22));
    QCOMPARE(manual->List1->geometry(), QRect(8, 8, 473, 220));
    QCOMPARE(manual->Command1->geometry(), QRect(8, 232, 473, 33));
    const Qt::WindowFlags flags = manual->windowFlags();
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    // The manual has no parent widget, so it is a separate top-level window.
    QVERIFY(!manual->parentWidget());
    QVERIFY(QTest::qWaitForWindowActive(manual));
    // Focus starts in the list, and Tab moves it to the button.
    QCOMPARE(QApplication::focusWidget(), manual->List1);
    QTest::keyClick(manual->List1, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), manual->Command1);
    // The main window stays usable beside it.
    QVERIFY(m_form->isEnabled());
    // Through a screen reader: the list of the manual's rows and the button have names.
    const QList<AccessibleControl> controls = accessibleControls(manual);
    QCOMPARE(controls.size(), 2);
    const QString faults = unnamedOrTwice(controls);
    QVERIFY2(faults.isEmpty(), qPrintable(faults));
}

void TestManualWindow::secondOpeningKeepsOneCopy()
{
    m_dir->createFile(QStringLiteral("readme.txt"), "one\r\ntwo\r\n");
    Form2* first = openManual();
    QVERIFY(first);
    QVERIFY(QTest::qWaitForWindowActive(first));
    m_form->activateWindow();
    // The main window is made active again, so the second opening has to bring the manual back to
    // the front.
    QTRY_COMPARE(QApplication::activeWindow(), m_form);

    // Open already: not read again, only brought to the front.
    m_dir->createFile(QStringLiteral("readme.txt"), "changed\r\n");
    Form2* second = openManual();
    QCOMPARE(second, first);
    QCOMPARE(rowsOf(second->List1), (QStringList{"one", "two"}));
    QTRY_COMPARE(QApplication::activeWindow(), second);
    int manuals = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        manuals += qobject_cast<Form2*>(widget) && widget->isVisible();
    QCOMPARE(manuals, 1);

    // A new opening reads the file afresh.
    QPointer<Form2> closed(first);
    first->Command1->click();
    QTRY_VERIFY(closed.isNull());
    Form2* third = openManual();
    QVERIFY(third);
    // The third opening makes a new window that reads the file as it is now.
    QCOMPARE(rowsOf(third->List1), QStringList{"changed"});
}

void TestManualWindow::enterPressesClose_data()
{
    QTest::addColumn<QString>("focus");
    QTest::newRow("list") << "List1";
    QTest::newRow("button") << "Command1";
}

void TestManualWindow::enterPressesClose()
{
    QFETCH(QString, focus);
    m_dir->createFile(QStringLiteral("readme.txt"), "one\r\ntwo\r\n");
    QPointer<Form2> manual(openManual());
    QVERIFY(manual);
    QVERIFY(QTest::qWaitForWindowActive(manual));
    auto* target = manual->findChild<QWidget*>(focus);
    QVERIFY(target);
    target->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), target);
    if (focus == QLatin1String("List1"))
        manual->List1->setCurrentRow(1);
    QSignalSpy clicked(manual->Command1, &QPushButton::clicked);
    QTest::keyClick(target, Qt::Key_Return);
    QCOMPARE(clicked.count(), 1);
    QTRY_VERIFY(manual.isNull());
    QTRY_COMPARE(QApplication::activeWindow(), m_form);
}

void TestManualWindow::closingShowsMainWindow_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Close button") << "button";
    QTest::newRow("title bar") << "title bar";
}

void TestManualWindow::closingShowsMainWindow()
{
    QFETCH(QString, how);
    m_dir->createFile(QStringLiteral("readme.txt"), "one\r\n");
    QPointer<Form2> manual(openManual());
    QVERIFY(manual);
    QVERIFY(QTest::qWaitForWindowActive(manual));
    QVERIFY(QApplication::activeWindow() != m_form);
    if (how == QLatin1String("button"))
        QTest::mouseClick(manual->Command1, Qt::LeftButton);
    else
        manual->windowHandle()->close(); // the path the window manager's close takes
    QTRY_VERIFY(manual.isNull());
    QVERIFY(m_form->isVisible());
    QTRY_COMPARE(QApplication::activeWindow(), m_form);
    // Neither way of closing may end the program; the fixture's host must report 0 program ends.
    QCOMPARE(m_window.host().programEnds(), 0);
}

void TestManualWindow::closingAfterMainWindowClosedReloadsIt()
{
    m_dir->createFile(QStringLiteral("readme.txt"), "one\r\n");
    QPointer<Form2> manual(openManual());
    QVERIFY(manual);
    // The main window went while the manual stayed (its exit check returned without ending).
    m_form->hide();
    QVERIFY(manual->isVisible());

    // Its load runs again when the manual closes: a list file written meanwhile shows up.
    const QString dest = m_dir->mkdir(QStringLiteral("dest")) + QLatin1Char('/');
    // The list file goes into the main window's folder only after it was hidden. The empty slot 0
    // checked next shows it has not been loaded yet.
    writeListFile(m_dir->path(), listFileBytes(QStringList{dest} + QStringList(15, QString())));
    QVERIFY(m_form->CopyPath[0]->text().isEmpty());
    manual->Command1->click();
    QTRY_VERIFY(manual.isNull());
    QVERIFY(m_form->isVisible());
    // The main window is shown again, and slot 0 holds the new destination, so its load ran again
    // on the manual's close.
    QCOMPARE(m_form->CopyPath[0]->text(), dest);
    QTRY_COMPARE(QApplication::activeWindow(), m_form);
}

namespace {
// What the user sees of the main window beyond the slots.
QStringList look(const Form1& form)
{
    QStringList seen;
    for (int i = 0; i < SlotCount; ++i) {
        // Each slot contributes the path button's caption and tooltip and the action button's
        // tooltip, all of which change in Clear mode.
        seen << form.CmdGetPath[i]->text() << form.CmdGetPath[i]->toolTip() << form.StartRen[i]->toolTip();
    }
    // ClrFrag is compared through its integer value, and the label's size is compared as text so
    // that a resize shows up in the list.
    seen << form.CmdChange->toolTip() << QString::number(form.ClrFrag.toInt())
         << QString::number(form.DelCheck->isChecked()) << form.Label1->text()
         << QStringLiteral("%1x%2").arg(form.Label1->width()).arg(form.Label1->height()) << form.Dir1->path()
         << form.File1->path() << form.windowTitle();
    return seen;
}
} // namespace

// Opened again from the manual, the main window looks as it did at start, whatever was changed before.
void TestManualWindow::reopenedMainWindowLooksAsAtStart()
{
    m_dir->createFile(QStringLiteral("readme.txt"), "one\r\n");
    // Creating f.txt also creates the folder elsewhere, which the test switches to below.
    m_dir->createFile(QStringLiteral("elsewhere/f.txt"));
    const QStringList atStart = look(*m_form);
    QCOMPARE(m_form->Dir1->path(), m_dir->path());

    QTest::mouseClick(m_form->CmdChange, Qt::LeftButton);
    QTest::mouseClick(m_form->DelCheck, Qt::LeftButton);
    m_form->setStatusCaption(QStringLiteral("変換終了"));
    QVERIFY(m_form->setDirPath(m_dir->filePath(QStringLiteral("elsewhere"))));
    // The snapshot must differ after the changes; otherwise the equality at the end would prove
    // nothing.
    QVERIFY(look(*m_form) != atStart);

    QPointer<Form2> manual(openManual());
    QVERIFY(manual);
    // The main window is hidden while the manual is open, so closing the manual brings it back
    // through the reload path.
    m_form->hide();
    manual->Command1->click();
    QTRY_VERIFY(manual.isNull());
    QVERIFY(m_form->isVisible());
    // Mode, delete option, status caption and label size, both list folders and the title all
    // return to their values at start.
    QCOMPARE(look(*m_form), atStart);
    QVERIFY(m_form->isEnabled());
    QTRY_COMPARE(QApplication::focusWidget(), m_form->File_Name[0]);
}

void TestManualWindow::shippedManual()
{
    // The manual the build installs: CR LF throughout, valid text, every line visible in full.
    QFile shipped(qEnvironmentVariable("MAVELOR_TEST_SOURCE_DIR") + QStringLiteral("/resources/readme.txt"));
    QVERIFY2(shipped.open(QIODevice::ReadOnly), qPrintable(shipped.fileName()));
    const QByteArray bytes = shipped.readAll();
    QVERIFY(bytes.endsWith("\r\n"));
    // Every LF must belong to a CR LF pair and so must every CR, so no bare CR or LF can be left
    // in the file.
    QCOMPARE(bytes.count('\n'), bytes.count("\r\n"));
    QCOMPARE(bytes.count('\r'), bytes.count("\r\n"));
    QVERIFY(!bytes.contains('\0'));
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    QVERIFY(!utf8.hasError());

    m_dir->createFile(QStringLiteral("readme.txt"), bytes);
    Form2* manual = openManual();
    QVERIFY(manual);
    const QStringList rows = rowsOf(manual->List1);
    // The final CR LF adds no row, so it is chopped before the text is split, which makes the row
    // counts match.
    QCOMPARE(rows, text.chopped(2).split(QStringLiteral("\r\n")));
    for (const char* phrase :
         {"mavelor.ini", "GetPath", "Clear", "リネーム後は削除する", "Ctrl+L", "Ctrl+S", "Ctrl+D", "Ctrl+T",
          "Enter", "4 桁", "元のとおりに戻らないコピー先は保存しません", "読み直して元と比べ",
          "コピーのときは読み直しません", "名前の確認", "重複を除いて実行"})
        QVERIFY2(text.contains(QString::fromUtf8(phrase)), phrase);
    const QFontMetrics metrics(manual->List1->font());
    const int room =
        manual->List1->viewport()->width() - manual->List1->verticalScrollBar()->sizeHint().width();
    for (const QString& row : rows)
        QVERIFY2(metrics.horizontalAdvance(row) < room, qPrintable(row));
}

QTEST_MAIN(TestManualWindow)
#include "tst_manualwindow.moc"
