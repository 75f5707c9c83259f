#pragma once

#include "RealBoxHost.h"
#include "ScriptedHost.h"
#include "TestDir.h"
#include "TrashHome.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class Form1;
class QListWidget;

// The main window as every window test has it: a temporary folder, a Trash of the test's own, host
// services on a program folder and Form1 on them, its batches with the tests' workers. begin() in init(),
// end() in cleanup().
//
// end() fails the test that showed a message box it did not script, or left a scripted answer or a
// box step unused: a test that expects a box says so by scripting its answer.
class WindowFixture
{
public:
    WindowFixture();
    ~WindowFixture();
    WindowFixture(const WindowFixture&) = delete;
    WindowFixture& operator=(const WindowFixture&) = delete;

    // A fresh temporary folder and Trash; no window yet.
    void begin();
    // The window, the host, the Trash and the folder go; then the checks above.
    void end();

    TestDir& dir() { return *m_dir; }
    // A folder of the test's Trash: "files" or "info".
    QString trashFolder(const QString& sub) const;

    // The host with scripted boxes and the main window on a program folder, not shown yet.
    Form1& make(const QString& programFolder);
    // The same with the desktop's real message boxes, which boxHand() answers.
    Form1& makeWithRealBoxes(const QString& programFolder);
    // The program's start of the window made before, waiting until it is active.
    bool show();

    ScriptedHost& host() { return *m_scripted; }
    RealBoxHost& realHost() { return *m_real; }
    BoxHand& boxHand() { return *m_hand; }

private:
    void closeWindow();

    std::unique_ptr<TestDir> m_dir;
    std::unique_ptr<QTemporaryDir> m_dataHome;
    std::unique_ptr<TrashHomeScope> m_trashHome;
    // One of the two hosts; the window goes before it.
    std::unique_ptr<ScriptedHost> m_scripted;
    std::unique_ptr<RealBoxHost> m_real;
    std::unique_ptr<BoxHand> m_hand;
    std::unique_ptr<Form1> m_form;
};

// Waits until the window's long command (a batch with its questions, an undo, a load) has ended: at
// once when none runs. The events already posted go first, so a drop's batch has started. False after
// timeoutMs.
bool commandEnded(Form1& form, int timeoutMs = 30000);
// Selects the named entries of the main window's file list, as clicks with Ctrl would.
void selectNames(Form1& form, const QStringList& names);
// The texts of a list's rows, top to bottom.
QStringList rowsOf(const QListWidget* list);
