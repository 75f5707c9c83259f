/*
 * Builds and tears down the window for each test. begin() makes the folder and redirects the
 * Trash, and make() or makeWithRealBoxes() builds a host and a Form1 on it. end() reads the hosts'
 * leftovers, tears everything down, and only then checks. closeWindow() always drops the form
 * before the hosts it was built on.
 */
#include "WindowFixture.h"

#include "BatchChecks.h"
#include "Form1.h"
#include "ui/FileList.h"

#include <QListWidget>
#include <QtTest>

WindowFixture::WindowFixture() = default;

WindowFixture::~WindowFixture()
{
    closeWindow();
}

void WindowFixture::begin()
{
    // Anything left from an earlier begin() goes first. A failing QVERIFY returns from here and
    // fails the test.
    closeWindow();
    m_dir = std::make_unique<TestDir>();
    QVERIFY(m_dir->isValid());
    // Files that make way go to a Trash of the test's own, never to the one of the machine.
    m_dataHome = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dataHome->isValid());
    m_trashHome = std::make_unique<TrashHomeScope>(m_dataHome->path());
}

void WindowFixture::end()
{
    // Everything goes before the checks, so that a failed one cannot leave a window to the next test.
    const bool unexpectedBox = m_scripted && m_scripted->unexpectedBox();
    const int pendingAnswers = m_scripted ? m_scripted->pendingAnswers() : 0;
    const int unansweredBoxes = m_hand ? m_hand->failures() : 0;
    const int pendingSteps = m_hand ? m_hand->pendingSteps() : 0;
    closeWindow();
    // The Trash is pointed back before its folder is removed.
    m_trashHome.reset();
    m_dataHome.reset();
    m_dir.reset();
    QVERIFY2(!unexpectedBox, "a message box came that the test did not script (its text is above)");
    QVERIFY2(pendingAnswers == 0, "an answer was scripted for a message box that never came");
    QVERIFY2(unansweredBoxes == 0, "a real message box came that the test had no step for (see above)");
    QVERIFY2(pendingSteps == 0, "a step was queued for a real message box that never came");
}

QString WindowFixture::trashFolder(const QString& sub) const
{
    // Valid only between begin() and end(), while m_dataHome exists.
    return m_dataHome->path() + QStringLiteral("/Trash/") + sub;
}

Form1& WindowFixture::make(const QString& programFolder)
{
    // The old window goes before its host is replaced. The host is made first because Form1 is
    // built on it.
    closeWindow();
    m_scripted = std::make_unique<ScriptedHost>(programFolder);
    m_form = std::make_unique<Form1>(*m_scripted);
    m_form->batchOptions.workers = testWorkers();
    return *m_form;
}

Form1& WindowFixture::makeWithRealBoxes(const QString& programFolder)
{
    closeWindow();
    m_real = std::make_unique<RealBoxHost>(programFolder);
    m_form = std::make_unique<Form1>(*m_real);
    m_form->batchOptions.workers = testWorkers();
    m_real->setDialogParent(m_form.get());
    m_hand = std::make_unique<BoxHand>();
    return *m_form;
}

bool WindowFixture::show()
{
    m_form->start();
    return QTest::qWaitForWindowActive(m_form.get());
}

bool commandEnded(Form1& form, int timeoutMs)
{
    QCoreApplication::processEvents();
    return QTest::qWaitFor([&] { return !form.batchRunning(); }, timeoutMs);
}

void selectNames(Form1& form, const QStringList& names)
{
    for (int row = 0; row < form.File1->count(); ++row) {
        // Select adds to the current selection; names that are not in the list are ignored.
        if (names.contains(form.File1->nameAt(row)))
            form.File1->selectionModel()->select(form.File1->model()->index(row, 0),
                                                 QItemSelectionModel::Select);
    }
}

QStringList rowsOf(const QListWidget* list)
{
    QStringList rows;
    for (int i = 0; i < list->count(); ++i)
        rows.push_back(list->item(i)->text());
    return rows;
}

void WindowFixture::closeWindow()
{
    // The box hand goes before the form, and the form before both hosts.
    m_hand.reset();
    m_form.reset();
    m_scripted.reset();
    m_real.reset();
}
