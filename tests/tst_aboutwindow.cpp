/*
 * Drives the About window from the main window's menu and logo, and checks its texts, layout,
 * focus order and accessibility. It also checks that the main window stays disabled until the
 * About window closes. Each test gets a freshly shown window through WindowFixture, with scripted
 * message boxes, and open() finds the About window among the visible top-level widgets. A close of
 * the main window in the meantime must not run its exit check. cleanup() fails any test that left
 * a box unscripted or an answer unused.
 */
#include "Accessible.h"
#include "ClickablePicture.h"
#include "Form1.h"
#include "Form2.h"
#include "WindowFixture.h"
#include "frmAbout.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QWindow>
#include <QtTest>

namespace {
// Only visible About windows count, so one that is hidden but not yet deleted does not.
QList<frmAbout*> openAboutWindows()
{
    QList<frmAbout*> found;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* about = qobject_cast<frmAbout*>(widget); about && about->isVisible())
            found.push_back(about);
    }
    return found;
}
} // namespace

class TestAboutWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void opensWithTexts_data();
    void opensWithTexts();
    void window();
    void mainWindowDisabledWhileOpen();
    void closing_data();
    void closing();
    void escapeDoesNotClose();
    void mainWindowCloseIgnoredWhileOpen_data();
    void mainWindowCloseIgnoredWhileOpen();

private:
    frmAbout* open(const QString& from);

    WindowFixture m_window;
    TestDir* m_dir = nullptr;
    Form1* m_form = nullptr;
};

void TestAboutWindow::init()
{
    m_window.begin();
    m_dir = &m_window.dir();
    m_form = &m_window.make(m_dir->path());
    QVERIFY(m_window.show());
}

void TestAboutWindow::cleanup()
{
    m_window.end();
}

frmAbout* TestAboutWindow::open(const QString& from)
{
    if (from == QLatin1String("logo"))
        QTest::mouseClick(m_form->Image1, Qt::LeftButton);
    else
        m_form->mVer->trigger();
    const QList<frmAbout*> found = openAboutWindows();
    // Null unless exactly one window is open, so a second window from a repeated opening also
    // fails the caller's check.
    return found.size() == 1 ? found.front() : nullptr;
}

void TestAboutWindow::opensWithTexts_data()
{
    QTest::addColumn<QString>("from");
    QTest::newRow("menu") << "menu";
    QTest::newRow("logo") << "logo";
}

void TestAboutWindow::opensWithTexts()
{
    QFETCH(QString, from);
    // Every opening builds the window afresh: the second shows the same five rows, not ten.
    for (int opening = 1; opening <= 2; ++opening) {
        // QPointer turns null when the window is deleted, which is how its closing is seen.
        QPointer<frmAbout> about(open(from));
        QVERIFY2(about, qPrintable(QStringLiteral("opening %1").arg(opening)));
        QCOMPARE(about->windowTitle(), QStringLiteral("Mavelorのﾊﾞｰｼﾞｮﾝ情報"));
        QCOMPARE(about->lblTitle->text(), QStringLiteral("Mavelor  Ver.1.0.37"));
        const QStringList rows = rowsOf(about->List1);
        QCOMPARE(rows.size(), 5);
        QCOMPARE(rows[0], QStringLiteral("このアプリケーションで致命的な"));
        QCOMPARE(rows[1], QStringLiteral("エラーが出た人は\uFF64"));
        QVERIFY2(rows[2].endsWith(QStringLiteral(".example.org")) && rows[2].count(u'@') == 1,
                 qPrintable(rows[2]));
        QCOMPARE(rows[3], QStringLiteral("まで連絡して下さい\uFF61ちゃんと対処"));
        QCOMPARE(rows[4], QStringLiteral("したいと思います\uFF61"));
        QVERIFY(!m_form->isEnabled());

        QTest::mouseClick(about->picIcon, Qt::LeftButton);
        // QTRY_VERIFY processes events and retries until the window is gone or the timeout passes.
        QTRY_VERIFY(about.isNull());
        QVERIFY(m_form->isEnabled());
    }
}

void TestAboutWindow::window()
{
    frmAbout* about = open(QStringLiteral("menu"));
    QVERIFY(about);
    QVERIFY(QTest::qWaitForWindowExposed(about));
    // Client area 2985 x 2400 twips, centred on the main window.
    QCOMPARE(about->size(), QSize(199, 160));
    // Equal minimum and maximum sizes mean the window cannot be resized.
    QCOMPARE(about->minimumSize(), about->maximumSize());
    // One pixel of slack allows for rounding when an odd difference in size is halved.
    QVERIFY(qAbs(about->geometry().center().x() - m_form->geometry().center().x()) <= 1);
    QVERIFY(qAbs(about->geometry().center().y() - m_form->geometry().center().y()) <= 1);
    QCOMPARE(about->lblTitle->geometry(), QRect(6, 0, 187, 16));
    QCOMPARE(about->List1->geometry(), QRect(8, 16, 185, 76));
    QCOMPARE(about->picIcon->geometry(), QRect(8, 96, 184, 59));
    // The picture's 184 x 59 frame, less 2 pixels on each side, leaves 180 x 55, the size of the
    // pixmap.
    QCOMPARE(about->picIcon->contentsRect().size(), QSize(180, 55));
    QCOMPARE(about->picIcon->pixmap().size(), QSize(180, 55));
    const Qt::WindowFlags flags = about->windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    // Owned by the main window, so no taskbar button of its own.
    QCOMPARE(about->windowHandle()->transientParent(), m_form->windowHandle());
    // Tab order: the picture, then the list; the label takes no focus.
    QVERIFY(QTest::qWaitForWindowActive(about));
    QCOMPARE(QApplication::focusWidget(), about->picIcon);
    QTest::keyClick(about->picIcon, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), about->List1);
    QCOMPARE(about->lblTitle->focusPolicy(), Qt::NoFocus);
    // Through a screen reader: the picture that closes the window and the list have names.
    const QList<AccessibleControl> controls = accessibleControls(about);
    QCOMPARE(controls.size(), 2);
    const QString faults = unnamedOrTwice(controls);
    QVERIFY2(faults.isEmpty(), qPrintable(faults));
}

void TestAboutWindow::mainWindowDisabledWhileOpen()
{
    QVERIFY(open(QStringLiteral("menu")));
    QVERIFY(!m_form->isEnabled());
    // Neither a second About window from the logo nor typing into a slot gets through.
    QTest::mouseClick(m_form->Image1, Qt::LeftButton);
    // The logo click is blocked while the main window is disabled, so the count stays at one.
    QCOMPARE(openAboutWindows().size(), 1);
    QTest::keyClicks(m_form->File_Name[0], QStringLiteral("abc"));
    // Keys sent to a disabled line edit are dropped, so the text stays empty.
    QVERIFY(m_form->File_Name[0]->text().isEmpty());
}

void TestAboutWindow::closing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("picture click") << "picture";
    QTest::newRow("title bar") << "title bar";
}

void TestAboutWindow::closing()
{
    QFETCH(QString, how);
    QPointer<frmAbout> about(open(QStringLiteral("logo")));
    QVERIFY(about);
    QVERIFY(QTest::qWaitForWindowActive(about));
    QVERIFY(!m_form->isEnabled());
    if (how == QLatin1String("picture"))
        QTest::mouseClick(about->picIcon, Qt::LeftButton);
    else
        about->windowHandle()->close(); // the path the close button and Alt+F4 take
    QTRY_VERIFY(about.isNull());
    QVERIFY(m_form->isEnabled());
    // Activation comes back to the main window once the About window has gone.
    QTRY_COMPARE(QApplication::activeWindow(), m_form);
    // And it works again: the manual opens from the menu.
    m_form->mText->trigger();
    QVERIFY(Form2::openFor(*m_form));
}

void TestAboutWindow::escapeDoesNotClose()
{
    QPointer<frmAbout> about(open(QStringLiteral("menu")));
    QVERIFY(about);
    QVERIFY(QTest::qWaitForWindowActive(about));
    QTest::keyClick(about->picIcon, Qt::Key_Escape);
    QTest::keyClick(about->List1, Qt::Key_Escape);
    // Lets any close posted by the Escape keys take effect before the checks.
    QCoreApplication::processEvents();
    QVERIFY(about);
    QVERIFY(about->isVisible());
    QVERIFY(!m_form->isEnabled());
}

void TestAboutWindow::mainWindowCloseIgnoredWhileOpen_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("window manager's close") << "window";
    QTest::newRow("close request") << "widget";
}

void TestAboutWindow::mainWindowCloseIgnoredWhileOpen()
{
    QFETCH(QString, how);
    m_form->CopyPath[0]->setText(QStringLiteral("/typed/"));
    QPointer<frmAbout> about(open(QStringLiteral("menu")));
    QVERIFY(about);
    QVERIFY(QTest::qWaitForWindowActive(about));
    if (how == QLatin1String("window"))
        m_form->windowHandle()->close();
    else
        m_form->close();
    // Runs what the close request posted, so any exit check would already have shown a box or
    // ended the program.
    QCoreApplication::processEvents();
    // No exit check ran: nothing asked, nothing ended, both windows as they were.
    QVERIFY(m_window.host().shown().isEmpty());
    QCOMPARE(m_window.host().programEnds(), 0);
    QVERIFY(m_form->isVisible());
    QVERIFY(!m_form->isEnabled());
    QVERIFY(about && about->isVisible());

    // Once the About window has gone, the close runs the exit check again.
    QTest::mouseClick(about->picIcon, Qt::LeftButton);
    QTRY_VERIFY(about.isNull());
    // One scripted No for the single box the exit check shows; an unused answer would fail the
    // test in cleanup().
    m_window.host().queueAnswers({MsgBox::No});
    m_form->close();
    QCOMPARE(m_window.host().shown().size(), 1);
    QCOMPARE(m_window.host().programEnds(), 1);
}

// Creates the QApplication that the widgets need and runs each test slot between init() and
// cleanup().
QTEST_MAIN(TestAboutWindow)
#include "tst_aboutwindow.moc"
