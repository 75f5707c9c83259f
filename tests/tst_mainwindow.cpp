/*
 * Tests for the main window Form1, built through WindowFixture over a temporary folder that holds
 * four images, a subfolder and a list file. Each test gets a new folder and window from init() and
 * tears them down in cleanup(). Table-driven tests pair a _data() method of object names and
 * expected values with a body that looks the widget up by name with findChild. The checks cover
 * pixel layout, frame flags, captions and tooltips, menus and shortcuts, tab order, Enter and
 * Escape handling, the folder and file lists, the status label and accessible names.
 */
#include "Accessible.h"
#include "Form1.h"
#include "WindowFixture.h"
#include "ui/DirList.h"
#include "ui/DriveList.h"
#include "ui/FileList.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

class TestMainWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void geometry_data();
    void geometry();
    void windowFrame();
    void captionsAndTooltips_data();
    void captionsAndTooltips();
    void menus();
    void tabOrderRoundTrip();
    void enterKey_data();
    void enterKey();
    void escapeDoesNothing();
    void ctrlLFromTextBox();
    void ctrlDFromTextBox();
    void folderListOpensOnDoubleClickOnly();
    void missingFolderKeepsLists();
    void fileListSelection();
    void statusLabelSizesItself();
    void folderListRowsOneHeight();
    void everyControlIsNamed();

private:
    // Owns the temporary folder and the window for one test; begin() in init() and end() in
    // cleanup() bracket every test function.
    WindowFixture m_window;
    // Points into m_window and is reset by init(), so it is valid only between init() and
    // cleanup().
    TestDir* m_dir = nullptr;
    // Points at the window the fixture made; it is not deleted here, because m_window.end() is
    // responsible for it.
    Form1* m_form = nullptr;
};

void TestMainWindow::init()
{
    m_window.begin();
    m_dir = &m_window.dir();
    // The four images are created out of alphabetical order, so fileListSelection can show that
    // the list sorts by itself, with c9 before c10.
    m_dir->createFile(QStringLiteral("src/b.jpg"));
    m_dir->createFile(QStringLiteral("src/a.jpg"));
    m_dir->createFile(QStringLiteral("src/c10.jpg"));
    m_dir->createFile(QStringLiteral("src/c9.jpg"));
    m_dir->mkdir(QStringLiteral("src/inner"));
    m_dir->mkdir(QStringLiteral("prog"));
    // The list file holds 16 entries: slot 0 is the src folder with a trailing slash, and 15 empty
    // strings follow. Only slot 0 gets a destination, so later tests expect StartRen_3 to read
    // "Disabled" while StartRen_0 is usable.
    writeListFile(m_dir->filePath(QStringLiteral("prog")),
                  listFileBytes(QStringList{m_dir->filePath(QStringLiteral("src")) + QLatin1Char('/')} +
                                QStringList(15, QString())));
    // The form is made with prog as its folder, so the list file written just above is the one it
    // loads at start.
    m_form = &m_window.make(m_dir->filePath(QStringLiteral("prog")));
    // QVERIFY returns from init() on failure, and Qt Test then skips the test body.
    QVERIFY(m_window.show());
}

void TestMainWindow::cleanup()
{
    m_window.end();
}

void TestMainWindow::geometry_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("pixels");
    // Per-slot widgets carry their slot index after the underscore. Rows are 24 px apart, so slot
    // 7 lies at y = 7 * 24 = 168 and slot 15 at y = 15 * 24 = 360.
    QTest::newRow("CmdGetPath_0") << "CmdGetPath_0" << QRect(8, 0, 57, 17);
    QTest::newRow("CopyPath_0") << "CopyPath_0" << QRect(72, 0, 145, 18);
    QTest::newRow("StartRen_7") << "StartRen_7" << QRect(224, 168, 57, 17);
    QTest::newRow("File_Name_15") << "File_Name_15" << QRect(288, 360, 57, 18);
    QTest::newRow("File_No_15") << "File_No_15" << QRect(352, 360, 49, 18);
    // The three lists and the bottom row sit in a column to the right of the slots, which starts
    // at x = 408.
    QTest::newRow("Drive1") << "Drive1" << QRect(408, 0, 185, 20);
    QTest::newRow("Dir1") << "Dir1" << QRect(408, 24, 185, 160);
    QTest::newRow("File1") << "File1" << QRect(408, 192, 185, 186);
    QTest::newRow("CmdChange") << "CmdChange" << QRect(8, 384, 137, 27);
    QTest::newRow("LoadPath") << "LoadPath" << QRect(8, 416, 65, 27);
    QTest::newRow("SavePath") << "SavePath" << QRect(80, 416, 65, 27);
    QTest::newRow("DelCheck") << "DelCheck" << QRect(152, 392, 153, 12);
    QTest::newRow("Image1") << "Image1" << QRect(312, 386, 180, 55);
    QTest::newRow("CmdEnd") << "CmdEnd" << QRect(496, 384, 97, 59);
}

void TestMainWindow::geometry()
{
    QFETCH(QString, name);
    QFETCH(QRect, pixels);
    // QVERIFY2 prints the name, so a renamed or missing widget shows up in the failure message
    // instead of as a null dereference.
    auto* widget = m_form->findChild<QWidget*>(name);
    QVERIFY2(widget, qPrintable(name));
    QCOMPARE(widget->geometry(), pixels);
}

void TestMainWindow::windowFrame()
{
    QCOMPARE(m_form->centralWidget()->size(), QSize(599, 448));
    // A minimum size equal to the maximum size means the window cannot be resized, which agrees
    // with the missing maximize button.
    QCOMPARE(m_form->minimumSize(), m_form->maximumSize());
    const Qt::WindowFlags flags = m_form->windowFlags();
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QCOMPARE(m_form->windowTitle(), QStringLiteral("Mavelor  Ver.1.0.37"));
    QVERIFY(!m_form->windowIcon().isNull());
    const QRect screen = m_form->screen()->availableGeometry();
    // Both centre checks allow 1 px of slack, because centring an odd-sized frame on the screen
    // rounds by up to a pixel.
    QVERIFY(qAbs(m_form->frameGeometry().center().x() - screen.center().x()) <= 1);
    QVERIFY(qAbs(m_form->frameGeometry().center().y() - screen.center().y()) <= 1);
    // Keyboard focus starts in the first fixed-part box, which is also the start of the tab order
    // that tabOrderRoundTrip walks.
    QCOMPARE(QApplication::focusWidget(), m_form->File_Name[0]);
}

void TestMainWindow::captionsAndTooltips_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("tooltip");
    QTest::newRow("path button") << "CmdGetPath_3"
                                 << "GetPath"
                                 << "パスを収得します";
    QTest::newRow("destination") << "CopyPath_3"
                                 << ""
                                 << "コピー先フォルダ";
    QTest::newRow("fixed part") << "File_Name_3"
                                << ""
                                << "不変部分を入力します";
    QTest::newRow("number") << "File_No_3"
                            << ""
                            << "連番の開始値を入力します";
    // Slot 3 has no destination in the list file, so its action button shows the disabled caption.
    QTest::newRow("action") << "StartRen_3"
                            << "Disabled"
                            << "コピーを開始します";
    QTest::newRow("mode") << "CmdChange"
                          << "↑Action Change"
                          << "GetPathボタンの機能をClearに変更します";
    QTest::newRow("load") << "LoadPath"
                          << "&Load"
                          << "コピー先パスの一覧を読み込みます";
    QTest::newRow("save") << "SavePath"
                          << "&Save"
                          << "コピー先パスの一覧を保存します";
    QTest::newRow("end") << "CmdEnd"
                         << "&End"
                         << "アプリケーションを終了します";
    QTest::newRow("move option") << "DelCheck"
                                 << "リネーム後は削除する(&D)"
                                 << "リネーム後に削除するかを指定します";
    QTest::newRow("drives") << "Drive1"
                            << ""
                            << "ドライブを選択します";
    QTest::newRow("folders") << "Dir1"
                             << ""
                             << "フォルダを選択します";
    QTest::newRow("files") << "File1"
                           << ""
                           << "ファイルを選択します";
    // The status label is the one row with no tooltip, and the empty string is compared exactly.
    QTest::newRow("status") << "Label1"
                            << "Mavelorβ"
                            << "";
}

void TestMainWindow::captionsAndTooltips()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, tooltip);
    auto* widget = m_form->findChild<QWidget*>(name);
    QVERIFY2(widget, qPrintable(name));
    QCOMPARE(widget->toolTip(), tooltip);
    // Only buttons, line edits and labels have their caption compared. The three lists match none
    // of these casts, so their empty caption column goes unchecked.
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        QCOMPARE(button->text(), caption);
    else if (auto* box = qobject_cast<QLineEdit*>(widget))
        QCOMPARE(box->text(), caption);
    else if (auto* label = qobject_cast<QLabel*>(widget))
        QCOMPARE(label->text(), caption);
    // Every row checks these two facts as well: the delete option starts unchecked and End is the
    // default button.
    QCOMPARE(m_form->DelCheck->isChecked(), false);
    QVERIFY(m_form->CmdEnd->isDefault());
}

void TestMainWindow::menus()
{
    const QList<QAction*> top = m_form->menuBar()->actions();
    QCOMPARE(top.size(), 2);
    QCOMPARE(top[0]->text(), QStringLiteral("メニュー(&M)"));
    QCOMPARE(top[1]->text(), QStringLiteral("ヘルプ(&H)"));
    struct Item
    {
        QString text;
        QKeySequence keys;
    };
    // An empty text marks the separator, and the loop compares isSeparator() against that
    // emptiness. The separator sits fifth, before the last item, which has no shortcut.
    const QList<Item> menu{{QStringLiteral("パスの読み込み(&L)"), QKeySequence(QStringLiteral("Ctrl+L"))},
                           {QStringLiteral("パスの書き込み(&S)"), QKeySequence(QStringLiteral("Ctrl+S"))},
                           {QStringLiteral("パスをオールクリア(&D)"), QKeySequence(QStringLiteral("Ctrl+D"))},
                           {QStringLiteral("元に戻す(&U)"), QKeySequence(QStringLiteral("Ctrl+Z"))},
                           {QString(), QKeySequence()},
                           {QStringLiteral("終了(&X)"), QKeySequence()}};
    const QList<QAction*> items = m_form->mMenu->actions();
    QCOMPARE(items.size(), menu.size());
    for (int i = 0; i < items.size(); ++i) {
        QCOMPARE(items[i]->isSeparator(), menu[i].text.isEmpty());
        QCOMPARE(items[i]->text(), menu[i].text);
        QCOMPARE(items[i]->shortcut(), menu[i].keys);
    }
    // The member name mHejp is used as it stands.
    const QList<QAction*> help = m_form->mHejp->actions();
    QCOMPARE(help.size(), 2);
    QCOMPARE(help[0]->text(), QStringLiteral("説明書の表示(&T)"));
    QCOMPARE(help[0]->shortcut(), QKeySequence(QStringLiteral("Ctrl+T")));
    QCOMPARE(help[1]->text(), QStringLiteral("バージョン情報(&V)"));
    QVERIFY(help[1]->shortcut().isEmpty());
}

void TestMainWindow::tabOrderRoundTrip()
{
    QList<QWidget*> order;
    // The order alternates the fixed-part and number boxes slot by slot. The destination boxes,
    // path buttons and action buttons are left out, so tabbing skips them.
    for (int i = 0; i < SlotCount; ++i)
        order << m_form->File_Name[i] << m_form->File_No[i];
    order << m_form->LoadPath << m_form->SavePath << m_form->CmdEnd << m_form->Drive1 << m_form->Dir1
          << m_form->File1 << m_form->DelCheck;

    QCOMPARE(QApplication::focusWidget(), order[0]);
    // With n widgets, n Tab presses are made. The last press expects order[n % n], which is
    // order[0], so the chain must wrap from DelCheck back to the first box.
    for (int step = 1; step <= order.size(); ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), order[step % order.size()]);
    }
    // Starting again at order[0], the first Backtab must land on order[n - 1], and n presses walk
    // back down to order[0], closing the loop in reverse.
    for (int step = order.size() - 1; step >= 0; --step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), order[step]);
    }
}

void TestMainWindow::enterKey_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("clicked");
    QTest::newRow("fixed part box") << "File_Name_4"
                                    << "CmdEnd";
    QTest::newRow("number box") << "File_No_15"
                                << "CmdEnd";
    QTest::newRow("destination box") << "CopyPath_2"
                                     << "CmdEnd";
    // A focused push button takes Return itself: End clicks once, and Load clicks Load without
    // reaching End.
    QTest::newRow("End itself") << "CmdEnd"
                                << "CmdEnd";
    QTest::newRow("Load button") << "LoadPath"
                                 << "LoadPath";
    // Every row that is not a button expects Return to reach the default End button, including the
    // file list and the check box.
    QTest::newRow("file list") << "File1"
                               << "CmdEnd";
    QTest::newRow("move option") << "DelCheck"
                                 << "CmdEnd";
}

void TestMainWindow::enterKey()
{
    QFETCH(QString, focus);
    QFETCH(QString, clicked);
    auto* target = m_form->findChild<QWidget*>(focus);
    target->setFocus();
    QSignalSpy endSpy(m_form->CmdEnd, &QPushButton::clicked);
    QSignalSpy loadSpy(m_form->LoadPath, &QPushButton::clicked);
    QTest::keyClick(target, Qt::Key_Return);
    // Both spies are checked on every row, so a Return that clicks both buttons or the wrong one
    // fails too.
    QCOMPARE(endSpy.count(), clicked == QLatin1String("CmdEnd") ? 1 : 0);
    QCOMPARE(loadSpy.count(), clicked == QLatin1String("LoadPath") ? 1 : 0);
}

void TestMainWindow::escapeDoesNothing()
{
    QSignalSpy endSpy(m_form->CmdEnd, &QPushButton::clicked);
    QTest::keyClick(m_form->File_Name[0], Qt::Key_Escape);
    QCOMPARE(endSpy.count(), 0);
    QVERIFY(m_form->isVisible());
    // programEnds() from the fixture's host must stay at 0, so Escape neither closes the window
    // nor ends the program.
    QCOMPARE(m_window.host().programEnds(), 0);
}

void TestMainWindow::ctrlLFromTextBox()
{
    // The typed text shows that Ctrl+L reloads the list file over what is in the box, which puts
    // the saved src path back into slot 0.
    m_form->CopyPath[0]->setText(QStringLiteral("typed"));
    // The shortcut is pressed in a number box of another slot, so it works from any text box and
    // not only from the first.
    QTest::keyClick(m_form->File_No[5], Qt::Key_L, Qt::ControlModifier);
    QCOMPARE(m_form->CopyPath[0]->text(), m_dir->filePath(QStringLiteral("src")) + QLatin1Char('/'));
}

void TestMainWindow::ctrlDFromTextBox()
{
    m_form->File_Name[2]->setText(QStringLiteral("abc"));
    m_form->File_Name[2]->setFocus();
    // A line edit's own Ctrl+D deletes the character to the right of the cursor. With the cursor
    // at 0, a box that took the key itself would be left with "bc", not empty, so the test tells
    // the two cases apart.
    m_form->File_Name[2]->setCursorPosition(0);
    QTest::keyClick(m_form->File_Name[2], Qt::Key_D, Qt::ControlModifier);
    for (int i = 0; i < SlotCount; ++i) {
        QVERIFY(m_form->CopyPath[i]->text().isEmpty());
        QVERIFY(m_form->File_Name[i]->text().isEmpty());
        // After the clear, no slot has a destination, so every action button must be disabled.
        QVERIFY(!m_form->StartRen[i]->isEnabled());
    }
}

void TestMainWindow::folderListOpensOnDoubleClickOnly()
{
    const QString src = m_dir->filePath(QStringLiteral("src"));
    QVERIFY(m_form->setDirPath(src));
    DirList* dirs = m_form->Dir1;
    int inner = -1;
    for (int row = 0; row < dirs->count(); ++row) {
        // The row is found by its folder path rather than by position, because the list also holds
        // rows for the path above it.
        if (dirs->folderAt(row) == src + QStringLiteral("/inner"))
            inner = row;
    }
    QVERIFY(inner >= 0);
    const QRect cell = dirs->visualItemRect(dirs->item(inner));

    // A single click only highlights the row; neither the folder list nor the file list may change
    // folder.
    QTest::mouseClick(dirs->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(dirs->path(), src);
    QCOMPARE(m_form->File1->path(), src);

    QTest::mouseDClick(dirs->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(dirs->path(), src + QStringLiteral("/inner"));
    QCOMPARE(m_form->File1->path(), src + QStringLiteral("/inner"));
    // The inner folder is empty, so the file list that follows the folder list shows 0 files.
    QCOMPARE(m_form->fileCount(), 0);

    // Enter opens the highlighted folder and does not reach End.
    QSignalSpy endSpy(m_form->CmdEnd, &QPushButton::clicked);
    dirs->setFocus();
    // This row is taken by its position, one above the last row, as the comment says.
    dirs->setCurrentRow(dirs->count() - 2); // the parent folder
    // Here Return is used by the folder list to open the highlighted folder. The spy shows it does
    // not fall through to the default End button, as it does for the file list in enterKey.
    QTest::keyClick(dirs, Qt::Key_Return);
    QCOMPARE(dirs->path(), src);
    QCOMPARE(endSpy.count(), 0);
}

void TestMainWindow::missingFolderKeepsLists()
{
    const QString src = m_dir->filePath(QStringLiteral("src"));
    QVERIFY(m_form->setDirPath(src + QStringLiteral("/")));
    // The trailing slash is dropped, so the stored path equals src without it.
    QCOMPARE(m_form->dirPath(), src);
    for (const QString& bad : {src + QStringLiteral("/nope"), QString(), QStringLiteral("relative"),
                               src + QStringLiteral("/a.jpg")}) {
        QVERIFY2(!m_form->setDirPath(bad), qPrintable(bad));
        QCOMPARE(m_form->dirPath(), src);
        QCOMPARE(m_form->File1->path(), src);
    }
    // The root is accepted and keeps its one slash; it is not trimmed to an empty string.
    QVERIFY(m_form->setDirPath(QStringLiteral("/")));
    QCOMPARE(m_form->dirPath(), QStringLiteral("/"));
}

void TestMainWindow::fileListSelection()
{
    QVERIFY(m_form->setDirPath(m_dir->filePath(QStringLiteral("src"))));
    FileList* files = m_form->File1;
    QCOMPARE(files->count(), 4);
    const QStringList order{files->nameAt(0), files->nameAt(1), files->nameAt(2), files->nameAt(3)};
    // The names are in natural order: c9 comes before c10 even though "c1" sorts before "c9"
    // character by character.
    QCOMPARE(order, (QStringList{"a.jpg", "b.jpg", "c9.jpg", "c10.jpg"}));

    // Rows are clicked at the centre of their visual rect, so the test does not depend on the row
    // height.
    auto point = [files](int row) { return files->visualRect(files->model()->index(row, 0)).center(); };
    QTest::mouseClick(files->viewport(), Qt::LeftButton, {}, point(0));
    QCOMPARE(files->selectedRows(), (QList<int>{0}));
    QTest::mouseClick(files->viewport(), Qt::LeftButton, Qt::ShiftModifier, point(2));
    // A Shift-click extends the selection from the anchor at row 0 to row 2.
    QCOMPARE(files->selectedRows(), (QList<int>{0, 1, 2}));
    QTest::mouseClick(files->viewport(), Qt::LeftButton, Qt::ControlModifier, point(1));
    // A Ctrl-click toggles row 1 off and leaves rows 0 and 2 selected; fileSelected on the form
    // reports the same state.
    QCOMPARE(files->selectedRows(), (QList<int>{0, 2}));
    QVERIFY(m_form->fileSelected(2));
    QVERIFY(!m_form->fileSelected(1));
    QTest::mouseClick(files->viewport(), Qt::LeftButton, {}, point(3));
    // A plain click replaces the whole selection with the one row.
    QCOMPARE(files->selectedRows(), (QList<int>{3}));
}

void TestMainWindow::statusLabelSizesItself()
{
    QLabel* label = m_form->Label1;
    // The exact point size is compared. QFontInfo then checks the family actually resolved rather
    // than the one requested, so a Latin or Japanese Gothic font both pass.
    QCOMPARE(label->font().pointSizeF(), 21.75);
    QVERIFY(QFontInfo(label->font()).family().contains(QStringLiteral("Gothic")) ||
            QFontInfo(label->font()).family().contains(QStringLiteral("ゴシック")));
    const int before = label->width();
    m_form->setStatusCaption(QStringLiteral("変換中"));
    // The label keeps its top-left corner while it changes width for the new caption, and its size
    // ends equal to its sizeHint.
    QCOMPARE(label->pos(), QPoint(160, 408));
    QVERIFY(label->width() != before);
    QCOMPARE(label->size(), label->sizeHint());
}

// Open folders (the path) and closed ones (the subfolders) alike: one icon size that fits a row of text,
// so every row has the height of a text row and the list shows as many as it can.
void TestMainWindow::folderListRowsOneHeight()
{
    // Three more subfolders give src four subfolders, so the list has at least 6 rows to compare
    // heights across.
    for (const char* name : {"src/inner2", "src/inner3", "src/z"})
        m_dir->mkdir(QString::fromLatin1(name));
    DirList* dirs = m_form->Dir1;
    QVERIFY(m_form->setDirPath(m_dir->filePath(QStringLiteral("src"))));
    QVERIFY(dirs->count() >= 6);

    // A row of text with the least of icons: the folder list's rows may be no taller.
    QListWidget reference;
    reference.setFont(dirs->font());
    // The reference list uses a 1x1 icon, so its row height is set by the text alone; that height
    // is the ceiling for the folder list's icon.
    reference.setIconSize(QSize(1, 1));
    QPixmap dot(1, 1);
    dot.fill(Qt::black);
    reference.addItem(new QListWidgetItem(QIcon(dot), QStringLiteral("src")));
    const int textRow = reference.visualItemRect(reference.item(0)).height();
    const QSize icon = dirs->iconSize();
    QVERIFY(icon.isValid());
    QVERIFY2(icon.height() <= textRow, qPrintable(QStringLiteral("%1 > %2").arg(icon.height()).arg(textRow)));
    for (int row = 0; row < dirs->count(); ++row) {
        QListWidgetItem* item = dirs->item(row);
        QVERIFY2(!item->icon().isNull(), qPrintable(item->text()));
        // actualSize must return the full icon size, so each pixmap fills the icon box instead of
        // being drawn smaller within it.
        QCOMPARE(item->icon().actualSize(icon), icon);
        // Every row, whether a path row or a subfolder row, must be exactly one text row tall.
        QCOMPARE(dirs->visualItemRect(item).height(), textRow);
    }
}

namespace {
// The accessible names of the named widgets.
QStringList names(QWidget* window, const QStringList& objects)
{
    // Each name is looked up with findChild and passed straight to accessibleName, so a wrong
    // object name reaches it as a null widget.
    QStringList out;
    for (const QString& object : objects)
        out << accessibleName(window->findChild<QWidget*>(object));
    return out;
}
} // namespace

void TestMainWindow::everyControlIsNamed()
{
    // Through the interfaces a screen reader reads: every control has a name, and no two of them the
    // same one, also after the captions change.
    const auto check = [this] {
        // The same check runs before and after the captions change, because accessible names
        // follow the button texts.
        const QList<AccessibleControl> controls = accessibleControls(m_form);
        // 16 rows of five, the three lists, four bottom buttons, the check box and the logo.
        QCOMPARE(controls.size(), 16 * 5 + 3 + 4 + 1 + 1);
        const QString faults = unnamedOrTwice(controls);
        QVERIFY2(faults.isEmpty(), qPrintable(faults));
    };
    check();
    // Names are the caption plus the 1-based slot number. Slot 0 has a destination from the list
    // file, so it reads "Rename 1"; slot 1 has none and reads "Disabled 2"; the last path button
    // reads "GetPath 16".
    QCOMPARE(names(m_form, {"StartRen_0", "StartRen_1", "CmdGetPath_15"}),
             (QStringList{"Rename 1", "Disabled 2", "GetPath 16"}));

    // The mode button turns every path button into Clear; a load makes slot 2 usable.
    QTest::mouseClick(m_form->CmdChange, Qt::LeftButton);
    // Slot index 1 is made usable, so its name turns into "Rename 2"; CmdChange turns the path
    // buttons to Clear.
    m_form->setStartRenUsable(1, true);
    check();
    QCOMPARE(names(m_form, {"StartRen_1", "CmdGetPath_15"}), (QStringList{"Rename 2", "Clear 16"}));
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
