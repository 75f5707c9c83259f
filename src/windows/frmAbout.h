#pragma once

#include <QWidget>

class ClickablePicture;
class Form1;
class QLabel;
class QListWidget;

// The About window: title, version and whom to tell about fatal errors. The main window is disabled
// while it is open; a click on the picture closes it, and however it closes the main window comes back.
class frmAbout : public QWidget
{
    Q_OBJECT
public:
    // The contact address of the fourth row's request.
    static QString contactAddress() { return QStringLiteral("support@mavelor.example.org"); }

    // Opens the About window centred on main and disables main.
    static frmAbout* showFor(Form1& main);
    // The open About window of main, if any.
    static frmAbout* openFor(const Form1& main);

    QLabel* lblTitle = nullptr;
    QListWidget* List1 = nullptr;
    ClickablePicture* picIcon = nullptr;

    void Form_Load();
    void picIcon_Click();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    explicit frmAbout(Form1& main);

    Form1& m_main;
};
