// Loaded into the installed program with LD_PRELOAD: drives its real windows by object name and writes
// what it sees, one "key=value" line at a time, to the file named by MAVELOR_DRIVER_REPORT.
// With MAVELOR_DRIVER_SAVE set, it puts that folder into slot 1 and saves before leaving with "&End".
// Every message box is written down and answered OK, or No when it asks Yes or No.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <functional>

namespace {
void report(const QString& key, const QString& value)
{
    QFile file(qEnvironmentVariable("MAVELOR_DRIVER_REPORT"));
    if (!file.open(QIODevice::Append))
        return;
    QString line = value;
    line.replace(u'\n', QStringLiteral("\\n"));
    file.write((key + u'=' + line + u'\n').toUtf8());
}

QWidget* shownTopLevel(const QString& name)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == name && w->isVisible())
            return w;
    }
    return nullptr;
}

QString iconSizes(const QWidget* w)
{
    QStringList sizes;
    for (const QSize& s : w->windowIcon().availableSizes())
        sizes << QString::number(s.width());
    return sizes.join(u',');
}

// Calls then() once found() gives a widget; gives up (and says so) after a while.
void whenShown(const std::function<QWidget*()>& found, const std::function<void(QWidget*)>& then,
               int triesLeft = 500)
{
    if (QWidget* w = found()) {
        then(w);
        return;
    }
    if (triesLeft == 0) {
        report(QStringLiteral("error"), QStringLiteral("window did not appear"));
        QCoreApplication::exit(3);
        return;
    }
    QTimer::singleShot(20, qApp, [found, then, triesLeft] { whenShown(found, then, triesLeft - 1); });
}

// Answers every message box that comes up, the nested event loop of a modal box included.
void answerBoxes()
{
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, qApp, [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        report(QStringLiteral("box"), box->text());
        QAbstractButton* choice = nullptr;
        for (QAbstractButton* b : box->buttons()) {
            const auto role = box->buttonRole(b);
            if (role == QMessageBox::NoRole || (!choice && role == QMessageBox::AcceptRole))
                choice = b;
        }
        if (choice)
            choice->click();
    });
    timer->start(20);
}

void leave(QWidget* main)
{
    report(QStringLiteral("leaving"), QString());
    main->findChild<QPushButton*>(QStringLiteral("CmdEnd"))->click();
}

void drive(QWidget* main)
{
    report(QStringLiteral("desktopFileName"), QGuiApplication::desktopFileName());
    report(QStringLiteral("mainIcon"), iconSizes(main));
    for (int i = 0; i < 16; ++i) {
        auto* box = main->findChild<QLineEdit*>(QStringLiteral("CopyPath_%1").arg(i));
        report(QStringLiteral("slot%1").arg(i), box ? box->text() : QStringLiteral("<missing>"));
    }
    main->findChild<QAction*>(QStringLiteral("mText"))->trigger();
    QPointer<QWidget> mainWindow = main;
    whenShown([] { return shownTopLevel(QStringLiteral("Form2")); },
              [mainWindow](QWidget* manual) {
                  report(QStringLiteral("manualIcon"), iconSizes(manual));
                  auto* list = manual->findChild<QListWidget*>(QStringLiteral("List1"));
                  for (int r = 0; list && r < list->count(); ++r)
                      report(QStringLiteral("manual"), list->item(r)->text());
                  manual->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
                  if (!mainWindow)
                      return;
                  const QString folder = qEnvironmentVariable("MAVELOR_DRIVER_SAVE");
                  if (!folder.isEmpty()) {
                      mainWindow->findChild<QLineEdit*>(QStringLiteral("CopyPath_0"))->setText(folder);
                      mainWindow->findChild<QPushButton*>(QStringLiteral("SavePath"))->click();
                      report(QStringLiteral("saved"), folder);
                  }
                  leave(mainWindow);
              });
}

void start()
{
    if (qEnvironmentVariableIsEmpty("MAVELOR_DRIVER_REPORT"))
        return;
    answerBoxes();
    whenShown([] { return shownTopLevel(QStringLiteral("Form1")); }, drive);
}
} // namespace

Q_COREAPP_STARTUP_FUNCTION(start)
