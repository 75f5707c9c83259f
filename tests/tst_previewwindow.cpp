// A slot's preview through the real main window: its context menu, the names and marks it shows, its
// two runs; and the question before a plain click that cannot fit.
#include "Accessible.h"
#include "EngineHooks.h"
#include "Form1.h"
#include "SameContent.h"
#include "TestMounts.h"
#include "ThumbnailLoader.h"
#include "Thumbnails.h"
#include "WindowFixture.h"
#include "frmPreview.h"
#include "ui/FileList.h"

#include <QBuffer>
#include <QCheckBox>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QStorageInfo>
#include <QTreeWidget>
#include <QtTest>

#include <thread>

#include <unistd.h>

namespace {
// The index of the row of controls every test uses; each per-row array of Form1 (CopyPath,
// File_Name, File_No, StartRen, CmdGetPath) is indexed with it.
constexpr int Slot = 3;

// Returns the visible top-level QMenu whose object name is SlotMenu, or null when no such menu is
// showing.
QMenu* shownSlotMenu()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* menu = qobject_cast<QMenu*>(w);
            menu && menu->isVisible() && menu->objectName() == QLatin1String("SlotMenu"))
            return menu;
    }
    return nullptr;
}

QAction* previewItem(QMenu* menu)
{
    // Accepts null so that the result of openSlotMenu can be passed straight in; the caller then
    // checks for null once.
    return menu ? menu->findChild<QAction*>(QStringLiteral("mPreview")) : nullptr;
}

// A right click on one of a row's controls, through the window as the desktop delivers it.
QMenu* openSlotMenu(QWidget* control)
{
    // The click is sent to the top-level QWindow rather than the widget, so Qt routes it to the
    // control the way it routes a real click.
    QWindow* window = control->window()->windowHandle();
    // A point three pixels inside the control's corner, turned into window coordinates, so the
    // click is sure to land on it.
    const QPoint at = control->mapTo(control->window(), QPoint(3, 3));
    QTest::mouseClick(window, Qt::RightButton, {}, at);
    return shownSlotMenu();
}

// name=content texts for a folder's files.
QStringList listed(TestDir& dir, const QString& folder)
{
    QStringList out;
    // Each entry reads as "name=content", with the content taken as UTF-8, so a whole folder can
    // be compared with one list.
    for (const QString& name : dir.files(folder))
        out << name + QLatin1Char('=') + QString::fromUtf8(dir.read(folder + QLatin1Char('/') + name));
    return out;
}

// The rows as "source|new name|mark".
QStringList rowsShown(const frmPreview* preview)
{
    QStringList rows;
    const QTreeWidget* list = preview->list();
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list->topLevelItem(i);
        // Columns 0, 1 and 3 are the source, the new name and the mark; column 2 is left out. An
        // empty mark leaves a trailing "|".
        rows << QStringList{item->text(0), item->text(1), item->text(3)}.join(QLatin1Char('|'));
    }
    return rows;
}

// Finds a label of the preview by object name and returns its text.
QString lineText(const frmPreview* preview, const char* name)
{
    return preview->findChild<QLabel*>(QLatin1String(name))->text();
}

// A hash that takes its time per file but stops when asked.
std::optional<ContentHash> slowHash(int fd, const std::atomic<bool>* stop,
                                    const std::function<void(qint64)>& bytes)
{
    // Ten 5 ms pauses make every file take at least 50 ms. The stop flag is checked before each
    // pause, so a request to stop is seen within one pause. After that, the real hashOpenFile runs
    // with the same flag and byte counter.
    for (int i = 0; i < 10; ++i) {
        if (stop && stop->load())
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return hashOpenFile(fd, stop, bytes);
}

// Encodes a single-colour image as JPEG bytes in memory, ready to be written as a source file.
QByteArray jpeg(int width, int height, const QColor& color)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "jpg").write(image);
    return buffer.data();
}

// The colour in the middle of a picture, by name when it is plainly one of the tests' colours.
QString middleColour(const QPixmap& pixmap)
{
    // A missing picture reads as "none", so a row without a picture can be compared as a plain
    // string.
    if (pixmap.isNull())
        return QStringLiteral("none");
    const QImage image = pixmap.toImage();
    const QColor c = image.pixelColor(image.width() / 2, image.height() / 2);
    // A tolerance of 40 per channel absorbs JPEG and scaling error: red decoded as (250, 3, 2)
    // still counts as red.
    const auto near = [&c](const QColor& other) {
        return std::abs(c.red() - other.red()) < 40 && std::abs(c.green() - other.green()) < 40 &&
               std::abs(c.blue() - other.blue()) < 40;
    };
    for (const auto& [name, colour] :
         {std::pair{"red", QColor(Qt::red)}, std::pair{"blue", QColor(Qt::blue)},
          std::pair{"yellow", QColor(Qt::yellow)}, std::pair{"magenta", QColor(Qt::magenta)}}) {
        if (near(colour))
            return QString::fromLatin1(name);
    }
    // A colour that is none of the four comes back as its hex name, so a failed compare shows the
    // colour that was really found.
    return c.name();
}

QString rowPictureColour(const frmPreview* preview, int row)
{
    const QIcon icon = preview->list()->topLevelItem(row)->icon(0);
    // The icon is drawn at 48×48, the size of the test theme's icons.
    return icon.isNull() ? QStringLiteral("none") : middleColour(icon.pixmap(48, 48));
}

// An icon theme of two plain icons: a JPEG's (yellow) and a text file's (magenta).
void useTestIconTheme(TestDir& dir)
{
    // A minimal freedesktop icon theme with one fixed 48-pixel MimeTypes folder. The icons are
    // named after the MIME type with "/" replaced by "-", so image/jpeg looks up image-jpeg.
    dir.createFile(QStringLiteral("icons/tests/index.theme"),
                   "[Icon Theme]\nName=tests\nDirectories=48x48/mimetypes\n\n"
                   "[48x48/mimetypes]\nSize=48\nContext=MimeTypes\nType=Fixed\n");
    for (const auto& [name, colour] :
         {std::pair{"image-jpeg", QColor(Qt::yellow)}, std::pair{"text-plain", QColor(Qt::magenta)}}) {
        QImage icon(48, 48, QImage::Format_ARGB32);
        icon.fill(colour);
        icon.save(dir.mkdir(QStringLiteral("icons/tests/48x48/mimetypes")) + QLatin1Char('/') +
                  QLatin1String(name) + QStringLiteral(".png"));
    }
    // Both settings are global to the application; picturesFillIn clears the theme name again when
    // it ends.
    QIcon::setThemeSearchPaths({dir.filePath(QStringLiteral("icons"))});
    QIcon::setThemeName(QStringLiteral("tests"));
}
} // namespace

class TestPreviewWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void slotMenu_data();
    void slotMenu();
    void menuFromTheKeyboard_data();
    void menuFromTheKeyboard();
    void marks_data();
    void marks();
    void namesFatRefuses();
    void runsTheNamesShown();
    void runsWithoutTheSame();
    void runWithoutTheSameKeeps_data();
    void runWithoutTheSameKeeps();
    void leftOverTemporary();
    void fatMedium_data();
    void fatMedium();
    void otherLetterCaseOnFat();
    void escCloses();
    void focusComesBackAfterTheRun();
    void largeSelectionOpensAtOnceAndStops();
    void spaceQuestion_data();
    void spaceQuestion();
    void picturesFillIn();
    void samePicturesSideBySide();
    void picturesOnlyNearTheView();
    void closingStopsThePictures();

private:
    // Files name=content in src/, the slot aimed at dst/ (or src/ itself), the names selected.
    Form1& prepare(const QStringList& files, const QStringList& selected, const QString& fixedPart,
                   const QString& number, bool sameFolder = false);
    // The window on src with the names selected, the slot aimed at dst.
    Form1& aim(const QString& src, const QStringList& selected, const QString& dst, const QString& fixedPart,
               const QString& number);
    frmPreview* openPreview(Form1& form);

    // begin in init and end in cleanup bracket each test, and each test gets its own folder and
    // scripted message boxes.
    WindowFixture m_window;
};

void TestPreviewWindow::init()
{
    m_window.begin();
    // Each test starts with a thumbnail cache of its own.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_window.dir().filePath(QStringLiteral("cache"))));
}

void TestPreviewWindow::cleanup()
{
    m_window.end();
}

// Each file entry is split at its first "=" into a name under src/ and the content. An entry with
// no "=" gets index -1, and then both left(-1) and mid(0) are the whole entry, so name and content
// are the same.
Form1& TestPreviewWindow::prepare(const QStringList& files, const QStringList& selected,
                                  const QString& fixedPart, const QString& number, bool sameFolder)
{
    TestDir& dir = m_window.dir();
    const QString src = dir.mkdir(QStringLiteral("src"));
    const QString dst = dir.mkdir(QStringLiteral("dst"));
    for (const QString& entry : files) {
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        dir.createFile(QStringLiteral("src/") + entry.left(eq), entry.mid(eq + 1).toUtf8());
    }
    // With sameFolder set, the slot points back at src/, which renames in place.
    return aim(src, selected, sameFolder ? src : dst, fixedPart, number);
}

Form1& TestPreviewWindow::aim(const QString& src, const QStringList& selected, const QString& dst,
                              const QString& fixedPart, const QString& number)
{
    // The window is made with its own program folder and started before it is pointed at the
    // source folder and given a selection.
    Form1& form = m_window.make(m_window.dir().mkdir(QStringLiteral("program")));
    form.start();
    form.setDirPath(src);
    selectNames(form, selected);
    // The destination is given with a trailing "/".
    form.CopyPath[Slot]->setText(dst + QLatin1Char('/'));
    form.File_Name[Slot]->setText(fixedPart);
    form.File_No[Slot]->setText(number);
    // The preview menu item is enabled only when the row's action button is, as slotMenu checks,
    // so the button is turned on here.
    form.StartRen[Slot]->setEnabled(true);
    return form;
}

frmPreview* TestPreviewWindow::openPreview(Form1& form)
{
    // The menu is opened on the fixed-part box, and the item is triggered as a user would pick it.
    QMenu* menu = openSlotMenu(form.File_Name[Slot]);
    QAction* item = previewItem(menu);
    if (!item)
        return nullptr;
    item->trigger();
    menu->close();
    // The preview is a child of the form, so tests see that it has closed once findChild returns
    // null. The result is null when the menu or its item was not found.
    return form.findChild<frmPreview*>();
}

void TestPreviewWindow::slotMenu_data()
{
    QTest::addColumn<int>("control"); // 0..4: path button, destination, action button, fixed part, number
    QTest::addColumn<bool>("usable");
    const char* names[] = {"CmdGetPath", "CopyPath", "StartRen", "File_Name", "File_No"};
    // Ten rows: each of the five controls, with the action button enabled and with it disabled.
    for (int control = 0; control < 5; ++control) {
        QTest::addRow("%s, usable", names[control]) << control << true;
        QTest::addRow("%s, disabled", names[control]) << control << false;
    }
}

void TestPreviewWindow::slotMenu()
{
    QFETCH(int, control);
    QFETCH(bool, usable);
    Form1& form = prepare({}, {}, QStringLiteral("p"), QStringLiteral("1"));
    // Only the action button is changed, yet the item's enabled state must follow it from
    // whichever control opened the menu.
    form.StartRen[Slot]->setEnabled(usable);
    QWidget* const controls[] = {form.CmdGetPath[Slot], form.CopyPath[Slot], form.StartRen[Slot],
                                 form.File_Name[Slot], form.File_No[Slot]};
    QMenu* menu = openSlotMenu(controls[control]);
    QVERIFY(menu);
    QAction* item = previewItem(menu);
    QVERIFY(item);
    QCOMPARE(item->text(), QStringLiteral("名前の確認(&P)..."));
    QCOMPARE(item->isEnabled(), usable);
    // The text boxes keep their edit menu, the item last.
    const bool box = qobject_cast<QLineEdit*>(controls[control]) != nullptr;
    // Line edits keep their standard edit menu, so they show more than two actions; the buttons
    // show two or fewer. Either way, the preview item comes last.
    QCOMPARE(menu->actions().size() > 2, box);
    QCOMPARE(menu->actions().constLast(), item);
    if (usable) {
        item->trigger();
        menu->close();
        auto* preview = form.findChild<frmPreview*>();
        QVERIFY(preview);
        QVERIFY(preview->isVisible());
        QCOMPARE(preview->windowTitle(), QStringLiteral("Mavelor"));
        QCOMPARE(preview->windowModality(), Qt::WindowModal);
        // Equal minimum and maximum sizes mean the window cannot be resized.
        QCOMPARE(preview->minimumSize(), preview->maximumSize());
        for (QWidget* part :
             std::initializer_list<QWidget*>{preview, preview->list(), preview->runButton(),
                                             preview->runWithoutSameButton(), preview->closeButton()})
            QVERIFY2(!part->accessibleName().isEmpty(), qPrintable(part->objectName()));
        for (QLabel* label : preview->findChildren<QLabel*>())
            QVERIFY2(!label->accessibleName().isEmpty(), qPrintable(label->objectName()));
        // Through a screen reader: the three buttons, each with a name of its own.
        const QList<AccessibleControl> reader = accessibleControls(preview);
        // At least three controls must be seen: the run, run-without-duplicates and close buttons.
        QVERIFY(reader.size() >= 3);
        const QString faults = unnamedOrTwice(reader);
        QVERIFY2(faults.isEmpty(), qPrintable(faults));
        preview->close();
    } else {
        menu->close();
    }
}

void TestPreviewWindow::menuFromTheKeyboard_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Menu key") << int(Qt::Key_Menu) << int(Qt::NoModifier);
    QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier);
}

void TestPreviewWindow::menuFromTheKeyboard()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    Form1& form = prepare({}, {}, QStringLiteral("p"), QStringLiteral("1"));
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.File_No[Slot]->setFocus();
    // The key goes to the window, so it reaches the focused number box through Qt's normal key
    // delivery. Both the Menu key and Shift+F10 must open the same menu.
    QTest::keyClick(form.windowHandle(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QMenu* menu = shownSlotMenu();
    QVERIFY(menu);
    QVERIFY(previewItem(menu));
    menu->close();
}

// ":" is not allowed in FAT names, so every new name is refused. The test is skipped when no FAT
// image can be mounted.
void TestPreviewWindow::namesFatRefuses()
{
    TestDir& dir = m_window.dir();
    const QString point = dir.mkdir(QStringLiteral("fat"));
    const FatMount fat(dir.filePath(QStringLiteral("fat.img")), point);
    if (!fat.ok())
        QSKIP(qPrintable(fat.error()));
    Form1& form =
        prepare({"a.jpg=a", "b.jpg=b"}, {"a.jpg", "b.jpg"}, QStringLiteral("x:y"), QStringLiteral("1"));
    form.CopyPath[Slot]->setText(point + QLatin1Char('/'));
    frmPreview* preview = openPreview(form);
    QVERIFY(preview);
    QTRY_VERIFY(preview->complete());
    // The number "1" becomes four digits, 0001, and each new name keeps its source's extension.
    QCOMPARE(rowsShown(preview), (QStringList{"a.jpg|x:y0001.jpg|名前不可", "b.jpg|x:y0002.jpg|名前不可"}));
    preview->close();
}

void TestPreviewWindow::marks_data()
{
    QTest::addColumn<QStringList>("files");    // src name=content
    QTest::addColumn<QStringList>("existing"); // dst name=content
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<QString>("fixedPart");
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("sameFolder");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("totals");

    // p0002.jpg already exists in dst/, so b.jpg's target is marked to go to the Trash; the totals
    // are 4 + 2 = 6 bytes.
    QTest::newRow("name taken: to the Trash")
        << QStringList{"a.jpg=aaaa", "b.jpg=bb"} << QStringList{"p0002.jpg=old"}
        << QStringList{"a.jpg", "b.jpg"} << "p"
        << "1" << false << QStringList{"a.jpg|p0001.jpg|", "b.jpg|p0002.jpg|ごみ箱へ"}
        << "2 個のファイル、合計 6 バイト";
    // decoy.jpg has the same size as a.jpg but different content, so only hashing tells them
    // apart, and only keep.jpg is named. b.jpg matches the size too, but neither file's content.
    QTest::newRow("same content, and a same-size decoy")
        << QStringList{"a.jpg=AAAA", "b.jpg=BBBB"} << QStringList{"keep.jpg=AAAA", "decoy.jpg=AAAB"}
        << QStringList{"a.jpg", "b.jpg"} << "p"
        << "1" << false << QStringList{"a.jpg|p0001.jpg|重複 (keep.jpg)", "b.jpg|p0002.jpg|"}
        << "2 個のファイル、合計 8 バイト";
    // The first name uses 9999. The second would need 10000, which is five digits, so it gets no
    // name, is marked 範囲外, and is left out of the totals: 1 file, 1 byte.
    QTest::newRow("past 9999") << QStringList{"a.jpg=a", "b.jpg=b"} << QStringList{}
                               << QStringList{"a.jpg", "b.jpg"} << "p"
                               << "9999" << false << QStringList{"a.jpg|p9999.jpg|", "b.jpg||範囲外"}
                               << "1 個のファイル、合計 1 バイト";
    // 250 characters plus "0001.jpg" make a name of 258 characters, which is refused.
    QTest::newRow("name too long") << QStringList{"a.jpg=a"} << QStringList{} << QStringList{"a.jpg"}
                                   << QString(250, QLatin1Char('x')) << "1" << false
                                   << QStringList{"a.jpg|" + QString(250, QLatin1Char('x')) +
                                                  "0001.jpg|名前不可"}
                                   << "1 個のファイル、合計 1 バイト";
    // Renaming in place: the file at the new name is the selected file itself, or one carried off first.
    QTest::newRow("own name, same folder")
        << QStringList{"p0001.jpg=x", "p0002.jpg=y"} << QStringList{} << QStringList{"p0001.jpg", "p0002.jpg"}
        << "p"
        << "1" << true << QStringList{"p0001.jpg|p0001.jpg|", "p0002.jpg|p0002.jpg|"}
        << "2 個のファイル、合計 2 バイト";
    // a.jpg takes the name p0001.jpg, which belongs to a selected file that moves on to p0002.jpg
    // itself, so nothing goes to the Trash. In "twin that the batch replaces", photo0012.jpg
    // matches dup.jpg but is itself replaced by a.jpg, so dup.jpg gets no duplicate mark.
    QTest::newRow("another selected file at the name")
        << QStringList{"a.jpg=x", "p0001.jpg=y"} << QStringList{} << QStringList{"a.jpg", "p0001.jpg"} << "p"
        << "1" << true << QStringList{"a.jpg|p0001.jpg|", "p0001.jpg|p0002.jpg|"}
        << "2 個のファイル、合計 2 バイト";
    // A file this batch sends to the Trash is gone when the run is over: no twin of anything.
    QTest::newRow("twin that the batch replaces")
        << QStringList{"a.jpg=YY", "dup.jpg=XX"} << QStringList{"photo0012.jpg=XX"}
        << QStringList{"a.jpg", "dup.jpg"} << "photo"
        << "12" << false << QStringList{"a.jpg|photo0012.jpg|ごみ箱へ", "dup.jpg|photo0013.jpg|"}
        << "2 個のファイル、合計 4 バイト";
    // A hidden temporary with the same content as a.jpg is not taken as a twin.
    QTest::newRow("left-over temporary of a killed copy")
        << QStringList{"a.jpg=AAAA"} << QStringList{".mavelor-1k2j3h4g=AAAA"} << QStringList{"a.jpg"} << "p"
        << "1" << false << QStringList{"a.jpg|p0001.jpg|"} << "1 個のファイル、合計 4 バイト";
}

void TestPreviewWindow::marks()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, existing);
    QFETCH(QStringList, selected);
    QFETCH(QString, fixedPart);
    QFETCH(QString, number);
    QFETCH(bool, sameFolder);
    QFETCH(QStringList, rows);
    QFETCH(QString, totals);

    Form1& form = prepare(files, selected, fixedPart, number, sameFolder);
    for (const QString& entry : existing) {
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        m_window.dir().createFile(QStringLiteral("dst/") + entry.left(eq), entry.mid(eq + 1).toUtf8());
    }
    frmPreview* preview = openPreview(form);
    QVERIFY(preview);
    // The marks come from a background search; complete() turns true once every row is checked.
    QTRY_VERIFY(preview->complete());
    QCOMPARE(rowsShown(preview), rows);
    QCOMPARE(lineText(preview, "PreviewTotals"), totals);
    QVERIFY2(lineText(preview, "PreviewFree").startsWith(QStringLiteral("コピー先の空き: ")),
             qPrintable(lineText(preview, "PreviewFree")));
    // The no-fit line stays empty when every file fits.
    QCOMPARE(lineText(preview, "PreviewNoFit"), QString());
    QCOMPARE(lineText(preview, "PreviewProgress"), QStringLiteral("確認が終わりました。"));
    preview->close();
}

void TestPreviewWindow::runsTheNamesShown()
{
    Form1& form = prepare({"a.jpg=1", "b.jpg=22", "c.txt=333"}, {"a.jpg", "b.jpg", "c.txt"}, "p", "7");
    m_window.dir().createFile(QStringLiteral("dst/p0008.jpg"), "old");
    frmPreview* preview = openPreview(form);
    QVERIFY(preview);
    QTRY_VERIFY(preview->complete());
    const QStringList shown = rowsShown(preview);
    // A run planned anew would take the slot as it is now.
    form.File_No[Slot]->setText(QStringLiteral("50"));
    // One answer is queued, for the report box that names the file sent to the Trash.
    m_window.host().queueAnswers({MsgBox::Ok}); // the report of the file sent to the Trash
    QTest::mouseClick(preview->runButton(), Qt::LeftButton);
    QTRY_VERIFY(!form.findChild<frmPreview*>());
    QTRY_COMPARE(form.Label1->text(), QStringLiteral("変換終了"));
    QCOMPARE(shown, (QStringList{"a.jpg|p0007.jpg|", "b.jpg|p0008.jpg|ごみ箱へ", "c.txt|p0009.txt|"}));
    QCOMPARE(listed(m_window.dir(), QStringLiteral("dst")),
             (QStringList{"p0007.jpg=1", "p0008.jpg=22", "p0009.txt=333"}));
    // The number after the run continues from the last name used: 7, 8 and 9 were used, so 10
    // comes next. The 50 typed after the preview is ignored, because the run used the names shown.
    QCOMPARE(form.File_No[Slot]->text(), QStringLiteral("10"));
    // The first box shown is the report, and it mentions the Trash.
    QVERIFY(m_window.host().shown().value(0).text.contains(QStringLiteral("ごみ箱")));
    // As a click: undo takes it back.
    QVERIFY(form.mUndo->isEnabled());
}

// a.jpg and c.jpg have twins in dst/ and are skipped. b.jpg and d.jpg take p0001 and p0002 with no
// gap, so the number ends at 3.
void TestPreviewWindow::runsWithoutTheSame()
{
    Form1& form = prepare({"a.jpg=AA", "b.jpg=BB", "c.jpg=CC", "d.jpg=DD"},
                          {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}, "p", "1");
    m_window.dir().createFile(QStringLiteral("dst/had-a.jpg"), "AA");
    m_window.dir().createFile(QStringLiteral("dst/had-c.jpg"), "CC");
    frmPreview* preview = openPreview(form);
    QVERIFY(preview);
    QTRY_VERIFY(preview->complete());
    QVERIFY(preview->runWithoutSameButton()->isEnabled());
    // Exactly two rows carry the duplicate mark.
    QCOMPARE(rowsShown(preview).filter(QStringLiteral("重複")).size(), 2);
    QTest::mouseClick(preview->runWithoutSameButton(), Qt::LeftButton);
    QTRY_COMPARE(form.Label1->text(), QStringLiteral("変換終了"));
    QCOMPARE(listed(m_window.dir(), QStringLiteral("dst")),
             (QStringList{"had-a.jpg=AA", "had-c.jpg=CC", "p0001.jpg=BB", "p0002.jpg=DD"}));
    QCOMPARE(form.File_No[Slot]->text(), QStringLiteral("3"));
}

void TestPreviewWindow::runWithoutTheSameKeeps_data()
{
    QTest::addColumn<QStringList>("files");    // src name=content, all selected
    QTest::addColumn<QStringList>("existing"); // dst name=content
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("answer"); // to the box after the run
    QTest::addColumn<QStringList>("after");

    // First row: dup.jpg's twin p0012.jpg is replaced by a.jpg, so dup.jpg is copied to p0013.jpg
    // and only c.jpg is skipped. Second row: the twin is a left-over temporary and is not counted,
    // so dup.jpg goes to p0001.jpg, and answering No keeps the temporary.
    QTest::newRow("the twin's name is the batch's: it goes to the Trash")
        << QStringList{"a.jpg=YY", "dup.jpg=XX", "c.jpg=ZZ"} << QStringList{"p0012.jpg=XX", "had-c.jpg=ZZ"}
        << "12" << int(MsgBox::Ok) << QStringList{"had-c.jpg=ZZ", "p0012.jpg=YY", "p0013.jpg=XX"};
    // The left-over stays, as the user answers.
    QTest::newRow("the twin is a left-over temporary")
        << QStringList{"dup.jpg=XX", "c.jpg=ZZ"} << QStringList{".mavelor-5x0k2q=XX", "had-c.jpg=ZZ"} << "1"
        << int(MsgBox::No) << QStringList{".mavelor-5x0k2q=XX", "had-c.jpg=ZZ", "p0001.jpg=XX"};
}

void TestPreviewWindow::runWithoutTheSameKeeps()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, existing);
    QFETCH(QString, number);
    QFETCH(int, answer);
    QFETCH(QStringList, after);

    QStringList names;
    for (const QString& entry : files)
        names << entry.left(entry.indexOf(QLatin1Char('=')));
    Form1& form = prepare(files, names, "p", number);
    for (const QString& entry : existing) {
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        m_window.dir().createFile(QStringLiteral("dst/") + entry.left(eq), entry.mid(eq + 1).toUtf8());
    }
    frmPreview* preview = openPreview(form);
    QVERIFY(preview);
    QTRY_VERIFY(preview->complete());
    QVERIFY(preview->runWithoutSameButton()->isEnabled());
    m_window.host().queueAnswers({answer});
    QTest::mouseClick(preview->runWithoutSameButton(), Qt::LeftButton);
    QTRY_COMPARE(form.Label1->text(), QStringLiteral("変換終了"));
    QCOMPARE(listed(m_window.dir(), QStringLiteral("dst")), after);
    // No queued answer is left, so each expected box did appear and use its answer.
    QCOMPARE(m_window.host().pendingAnswers(), 0);
}

void TestPreviewWindow::leftOverTemporary()
{
    // A copy killed on a medium without unnamed files leaves its hidden temporary, whole.
    Form1& form = prepare({"a.jpg=AA"}, {"a.jpg"}, "p", "1");
    TestDir& dir = m_window.dir();
    const QString dst = dir.filePath(QStringLiteral("dst"));
    dir.createFile(QStringLiteral("dst/.mavelor-5x0k2q"), "left");
    dir.createFile(QStringLiteral("dst/had.jpg"), "had");
    // It is no file of the folder: not listed, and no last name of a series.
    QVERIFY(form.setDirPath(dst));
    // The hidden temporary is not listed; only had.jpg is.
    QCOMPARE(form.File1->count(), 1);
    QCOMPARE(form.File1->nameAt(0), QStringLiteral("had.jpg"));
    const QString card = dir.mkdir(QStringLiteral("card"));
    dir.createFile(QStringLiteral("card/.mavelor-zz9"), "left");
    QVERIFY(form.setDirPath(card));
    form.File_No[Slot]->setText(QStringLiteral("7"));
    // On a card that holds only a temporary, the button resets the number from 7 to 1, because
    // there is no series to continue.
    QTest::mouseClick(form.CmdGetPath[Slot], Qt::LeftButton);
    QCOMPARE(form.File_No[Slot]->text(), QStringLiteral("1"));

    // A batch into its folder says so at its end, and sends it to the Trash when asked.
    QVERIFY(form.setDirPath(dir.filePath(QStringLiteral("src"))));
    selectNames(form, {QStringLiteral("a.jpg")});
    form.CopyPath[Slot]->setText(dst + QLatin1Char('/'));
    form.File_Name[Slot]->setText(QStringLiteral("p"));
    form.File_No[Slot]->setText(QStringLiteral("1"));
    // Yes answers the question at the end of the batch, which names the temporary and sends it to
    // the Trash.
    m_window.host().queueAnswers({MsgBox::Yes});
    QTest::mouseClick(form.StartRen[Slot], Qt::LeftButton);
    QTRY_COMPARE(form.Label1->text(), QStringLiteral("変換終了"));
    const ScriptedHost::Shown question = m_window.host().shown().value(0);
    QCOMPARE(question.buttons, int(MsgBox::YesNo));
    QVERIFY2(question.text.contains(QStringLiteral("一時ファイル")), qPrintable(question.text));
    QVERIFY2(question.text.contains(QStringLiteral(".mavelor-5x0k2q")), qPrintable(question.text));
    QCOMPARE(listed(dir, QStringLiteral("dst")), (QStringList{"had.jpg=had", "p0001.jpg=AA"}));
    // The temporary ends up under files/ in the Trash folder.
    QCOMPARE(QFile(m_window.trashFolder(QStringLiteral("files/.mavelor-5x0k2q"))).exists(), true);
}

void TestPreviewWindow::fatMedium_data()
{
    QTest::addColumn<int>("count");    // files selected
    QTest::addColumn<qint64>("size");  // each
    QTest::addColumn<QString>("mark"); // the preview's mark for the first
    QTest::addColumn<bool>("asks");    // the click asks whether to go on

    // 150 files of 120 bytes take 150 clusters of 8 KiB, more than the card's 1 MiB.
    QTest::newRow("small files on large clusters") << 150 << qint64(120) << "" << true;
    // 5 GiB is more than FAT's per-file limit of 4 GiB minus one byte, so the file is marked 大きすぎ
    // and refused without a question.
    QTest::newRow("a file of 5 GiB") << 1 << (qint64(5) << 30) << "大きすぎ" << false;
}

void TestPreviewWindow::fatMedium()
{
    QFETCH(int, count);
    QFETCH(qint64, size);
    QFETCH(QString, mark);
    QFETCH(bool, asks);
    TestDir& dir = m_window.dir();
    const QString card = dir.mkdir(QStringLiteral("card"));
    const FatMount fat(dir.filePath(QStringLiteral("card.img")), card, 1, 8);
    if (!fat.ok())
        QSKIP(qPrintable(fat.error()));
    const QString src = dir.mkdir(QStringLiteral("src"));
    QStringList names;
    for (int i = 0; i < count; ++i) {
        // Three-digit padding (f000 to f149) keeps natural and plain order the same, so row 0 is
        // f000.bin.
        names << QStringLiteral("f%1.bin").arg(i, 3, 10, QLatin1Char('0'));
        QFile file(src + QLatin1Char('/') + names.constLast());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A large file is all hole: nothing of it is on the disk.
        QVERIFY(size > (1 << 20) ? file.resize(size) : file.write(patterned(size, char(i))) == size);
    }
    Form1& form = aim(src, names, card, QStringLiteral("p"), QStringLiteral("1"));
    QCOMPARE(form.File1->count(), count);

    frmPreview* preview = openPreview(form);
    QVERIFY(preview);
    QTRY_VERIFY(preview->complete());
    QCOMPARE(rowsShown(preview).value(0), QStringLiteral("f000.bin|p0001.bin|") + mark);
    QCOMPARE(lineText(preview, "PreviewNoFit").startsWith(QStringLiteral("空きが足りません")), asks);
    preview->close();
    QTRY_VERIFY(!form.findChild<frmPreview*>());

    ScriptedHost& host = m_window.host();
    // Answers are used in the order the boxes appear: Yes to the space question first, then Ok to
    // the report.
    if (asks)
        host.queueAnswers({MsgBox::Yes});
    host.queueAnswers({MsgBox::Ok}); // the report
    // Free space is measured before the click, so the refusal can be shown to have written
    // nothing.
    const qint64 freeBefore = QStorageInfo(card).bytesAvailable();
    QTest::mouseClick(form.StartRen[Slot], Qt::LeftButton);
    QTRY_COMPARE(form.Label1->text(), QStringLiteral("変換終了"));
    const QList<ScriptedHost::Shown> shown = host.shown();
    // Two boxes appear when there is a question (question, then report); otherwise only the
    // report.
    QCOMPARE(shown.size(), asks ? 2 : 1);
    QCOMPARE(shown.at(0).buttons, int(asks ? MsgBox::YesNo : MsgBox::OkOnly));
    const QString report = shown.constLast().text;
    QVERIFY2(report.contains(QStringLiteral("できませんでした")), qPrintable(report));
    if (asks) {
        // The card filled up: said as full, not in fusefat's own words.
        QVERIFY2(report.contains(qt_error_string(ENOSPC)), qPrintable(report));
        // The full card must be reported as out of space, not as a missing file or a permission
        // error.
        QVERIFY2(!report.contains(qt_error_string(ENOENT)), qPrintable(report));
        QVERIFY2(!report.contains(qt_error_string(EPERM)), qPrintable(report));
        return;
    }
    // Refused before a byte was written.
    QVERIFY2(report.contains(QStringLiteral("これほど大きなファイル")), qPrintable(report));
    // The card holds no entry at all, hidden or system, after the refusal.
    QCOMPARE(QDir(card).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
    QCOMPARE(QStorageInfo(card).bytesAvailable(), freeBefore);
}

// On a FAT card another spelling of the file's own name is the file itself: the preview says nothing
// goes to the Trash, as the run finds nothing to write.
void TestPreviewWindow::otherLetterCaseOnFat()
{
    TestDir& dir = m_window.dir();
    const QString card = dir.mkdir(QStringLiteral("card"));
    const FatMount fat(dir.filePath(QStringLiteral("card.img")), card);
    if (!fat.ok())
        QSKIP(qPrintable(fat.error()));
    {
        // The file is written in upper case straight onto the FAT card.
        QFile file(card + QStringLiteral("/X0001.JPG"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("photo") == 5);
    }
    Form1& form = aim(card, {QStringLiteral("X0001.JPG")}, card, QStringLiteral("x"), QStringLiteral("1"));
    frmPreview* preview = openPreview(form);
    QVERIFY(preview);
    QTRY_VERIFY(preview->complete());
    // The new name differs from the file's own name only in letter case, and the upper-case
    // extension is kept, so no Trash mark appears.
    QCOMPARE(rowsShown(preview).value(0), QStringLiteral("X0001.JPG|x0001.JPG|"));
    preview->close();
    QTRY_VERIFY(!form.findChild<frmPreview*>());

    QTest::mouseClick(form.StartRen[Slot], Qt::LeftButton);
    QTRY_COMPARE(form.Label1->text(), QStringLiteral("変換終了"));
    // The file keeps its upper-case name, and the Trash stays empty.
    QCOMPARE(QDir(card).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"X0001.JPG"});
    QVERIFY(QDir(m_window.trashFolder(QStringLiteral("files"))).isEmpty());
}

// Esc closes the preview without running anything: the destination, the number and the status
// label all stay as they were.
void TestPreviewWindow::escCloses()
{
    Form1& form = prepare({"a.jpg=AA"}, {"a.jpg"}, "p", "1");
    m_window.dir().createFile(QStringLiteral("dst/had.jpg"), "AA");
    frmPreview* preview = openPreview(form);
    QVERIFY(preview);
    QTest::keyClick(preview, Qt::Key_Escape);
    QTRY_VERIFY(!form.findChild<frmPreview*>());
    QCOMPARE(listed(m_window.dir(), QStringLiteral("dst")), QStringList{"had.jpg=AA"});
    QCOMPARE(form.File_No[Slot]->text(), QStringLiteral("1"));
    // The label still shows its starting text, so no batch began.
    QCOMPARE(form.Label1->text(), QStringLiteral("Mavelorβ"));
}

void TestPreviewWindow::focusComesBackAfterTheRun()
{
    Form1& form = prepare({"a.jpg=1", "b.jpg=22"}, {"a.jpg", "b.jpg"}, "p", "1");
    QLineEdit* box = form.File_Name[Slot];
    box->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), box);
    frmPreview* preview = openPreview(form);
    QVERIFY(preview);
    QTRY_VERIFY(preview->complete());
    QTest::mouseClick(preview->runButton(), Qt::LeftButton);
    QTRY_COMPARE(form.Label1->text(), QStringLiteral("変換終了"));
    // The batch did run: both files arrived.
    QCOMPARE(m_window.dir().files(QStringLiteral("dst")), (QStringList{"p0001.jpg", "p0002.jpg"}));
    // The window was disabled while the batch ran: the focus is back where it was before the preview.
    QTRY_COMPARE(QApplication::focusWidget(), box);
}

void TestPreviewWindow::largeSelectionOpensAtOnceAndStops()
{
    // Every file has a same-size file in the destination: every one is hashed, slowly.
    QStringList files;
    QStringList names;
    // Each source holds eight digits, and each dst/ file holds the eight-digit number 90000000 +
    // i. All 800 files are the same size, so every comparison needs a hash.
    for (int i = 0; i < 400; ++i) {
        names << QStringLiteral("f%1.bin").arg(i, 4, 10, QLatin1Char('0'));
        files << names.constLast() + QStringLiteral("=") +
                     QStringLiteral("%1").arg(i, 8, 10, QLatin1Char('0'));
    }
    Form1& form = prepare(files, names, "p", "1");
    for (int i = 0; i < 400; ++i)
        m_window.dir().createFile(QStringLiteral("dst/o%1").arg(i), QByteArray::number(90000000 + i));
    // The slow hash is put in for this test; the scope guard resets every hook when the test
    // returns, even early on a failed check.
    engineHooks().hashing = slowHash;
    const auto clear = qScopeGuard([] { engineHooks() = EngineHooks(); });
    QElapsedTimer clock;
    clock.start();
    frmPreview* preview = openPreview(form);
    QVERIFY(preview);
    // Every name is there at once; the marks are still coming.
    QCOMPARE(preview->list()->topLevelItemCount(), 400);
    // The last row already has its new name before any mark is known.
    QCOMPARE(preview->list()->topLevelItem(399)->text(1), QStringLiteral("p0400.bin"));
    // 200 ms is far shorter than 400 files at 50 ms each, so the search must still be running.
    QTest::qWait(200);
    QVERIFY(!preview->complete());
    QVERIFY2(lineText(preview, "PreviewProgress").contains(QStringLiteral("確認中")),
             qPrintable(lineText(preview, "PreviewProgress")));
    QVERIFY(frmPreview::searchesRunning() > 0);
    QTest::keyClick(preview, Qt::Key_Escape);
    // 800 slow hashes would take several seconds; closed, the search ends at its next step.
    QTRY_COMPARE_WITH_TIMEOUT(frmPreview::searchesRunning(), 0, 1000);
    // The whole test, from opening the preview to the end of the search, must stay under 4
    // seconds.
    QVERIFY2(clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));
}

void TestPreviewWindow::spaceQuestion_data()
{
    QTest::addColumn<bool>("move");
    QTest::addColumn<bool>("srcOnMedium"); // source and destination on one small file system
    QTest::addColumn<int>("answer");       // 0: no question expected
    QTest::newRow("いいえ writes nothing") << false << false << int(MsgBox::No);
    QTest::newRow("はい copies what fits") << false << false << int(MsgBox::Yes);
    // A move within the same medium needs no space, so no question is expected (answer 0).
    QTest::newRow("move within the medium needs no space") << true << true << 0;
}

void TestPreviewWindow::spaceQuestion()
{
    QFETCH(bool, move);
    QFETCH(bool, srcOnMedium);
    QFETCH(int, answer);
    TestDir& dir = m_window.dir();
    const QString medium = dir.mkdir(QStringLiteral("medium"));
    const Tmpfs tmpfs(medium, 1024);
    if (!tmpfs.ok())
        QSKIP(qPrintable(tmpfs.error()));
    const QString dst = dir.mkdir(QStringLiteral("medium/dst"));
    const QString src = dir.mkdir(srcOnMedium ? QStringLiteral("medium/src") : QStringLiteral("src"));
    const QString srcRel = srcOnMedium ? QStringLiteral("medium/src/") : QStringLiteral("src/");
    // Three files of 384 KiB: a copy of all needs more than the 1 MiB medium has left.
    const QStringList names{"a.bin", "b.bin", "c.bin"};
    // Three files of 384 KiB make 1152 KiB, more than the 1024 of the medium.
    for (int i = 0; i < names.size(); ++i)
        dir.createFile(srcRel + names.at(i), patterned(384 * 1024, char('a' + i)));
    // The sources' checksums are taken before the run, so any change to them, even by a move, is
    // caught.
    const auto before = dir.checksums(srcRel.chopped(1));

    Form1& form = aim(src, names, dst, QStringLiteral("p"), QStringLiteral("1"));
    QCOMPARE(form.File1->count(), int(names.size()));
    form.DelCheck->setChecked(move);
    ScriptedHost& host = m_window.host();
    // The answer to the space question is queued. Yes also needs an Ok for the report of the files
    // that did not fit.
    if (answer != 0)
        host.queueAnswers({answer});
    if (answer == int(MsgBox::Yes))
        host.queueAnswers({MsgBox::Ok}); // the report of the files that did not fit

    // The preview says the same, without asking.
    frmPreview* preview = openPreview(form);
    QVERIFY(preview);
    QTRY_VERIFY(preview->complete());
    QCOMPARE(lineText(preview, "PreviewNoFit").startsWith(QStringLiteral("空きが足りません")), answer != 0);
    preview->close();
    QTRY_VERIFY(!form.findChild<frmPreview*>());

    QTest::mouseClick(form.StartRen[Slot], Qt::LeftButton);
    QVERIFY(commandEnded(form));

    const QStringList arrived = dir.files(QStringLiteral("medium/dst"));
    // The move renames within the medium: no box is shown, and all three files arrive.
    if (answer == 0) {
        QVERIFY2(host.shown().isEmpty(), qPrintable(host.shown().value(0).text));
        QCOMPARE(arrived, (QStringList{"p0001.bin", "p0002.bin", "p0003.bin"}));
        return;
    }
    const ScriptedHost::Shown question = host.shown().value(0);
    QCOMPARE(question.title, QStringLiteral("Mavelor"));
    QCOMPARE(question.buttons, int(MsgBox::YesNo));
    QVERIFY2(question.text.contains(QStringLiteral("1.1 MB")), qPrintable(question.text));
    QVERIFY2(question.text.contains(QStringLiteral("コピーできません")), qPrintable(question.text));
    // Nothing of the sources is lost either way.
    QCOMPARE(dir.checksums(srcRel.chopped(1)), before);
    // No writes nothing and leaves the number and status label as they were.
    if (answer == int(MsgBox::No)) {
        QCOMPARE(host.shown().size(), 1);
        QCOMPARE(arrived, QStringList{});
        QCOMPARE(form.File_No[Slot]->text(), QStringLiteral("1"));
        QCOMPARE(form.Label1->text(), QStringLiteral("Mavelorβ"));
        return;
    }
    QCOMPARE(host.shown().size(), 2);
    QVERIFY2(host.shown().at(1).text.contains(QStringLiteral("できませんでした")),
             qPrintable(host.shown().at(1).text));
    // Yes copies some of the files, but not all three.
    QVERIFY2(!arrived.isEmpty() && arrived.size() < 3, qPrintable(arrived.join(QLatin1Char(' '))));
    for (const QString& name : arrived) {
        // Characters 1 to 4 of "p0002.bin" give 2, so index 1, which is b.bin; each file that
        // arrived must match its own source byte for byte.
        const int i = name.mid(1, 4).toInt() - 1;
        QCOMPARE(fileChecksum(dst + QLatin1Char('/') + name),
                 fileChecksum(src + QLatin1Char('/') + names.at(i)));
    }
}

// Each row shows its file's picture once it is made: a photo its own, a file that cannot be decoded
// its type's icon (and an entry under the cache's fail/), any other file its type's icon; the marks
// and the run go on as before.
void TestPreviewWindow::picturesFillIn()
{
    // Rows 0 to 2 must show red (the JPEG's own thumbnail), then yellow (image-jpeg for the file
    // that does not decode), then magenta (text-plain).
    TestDir& dir = m_window.dir();
    useTestIconTheme(dir);
    dir.createFile(QStringLiteral("src/a.jpg"), jpeg(300, 200, Qt::red));
    dir.createFile(QStringLiteral("src/broken.jpg"), "not a JPEG");
    dir.createFile(QStringLiteral("src/notes.txt"), "words");
    Form1& form = prepare({}, {"a.jpg", "broken.jpg", "notes.txt"}, "p", "1");
    frmPreview* preview = openPreview(form);
    QVERIFY(preview);
    QTRY_COMPARE(rowPictureColour(preview, 0), QStringLiteral("red"));
    QTRY_COMPARE(rowPictureColour(preview, 1), QStringLiteral("yellow"));
    QTRY_COMPARE(rowPictureColour(preview, 2), QStringLiteral("magenta"));
    const QString fail = dir.filePath(QStringLiteral("cache/thumbnails/fail"));
    // The failed decode leaves exactly one subfolder under fail/.
    QCOMPARE(QDir(fail).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
    QTRY_VERIFY(preview->complete());
    QCOMPARE(rowsShown(preview),
             (QStringList{"a.jpg|p0001.jpg|", "broken.jpg|p0002.jpg|", "notes.txt|p0003.txt|"}));
    QTest::mouseClick(preview->runButton(), Qt::LeftButton);
    QTRY_COMPARE(form.Label1->text(), QStringLiteral("変換終了"));
    QCOMPARE(dir.files(QStringLiteral("dst")), (QStringList{"p0001.jpg", "p0002.jpg", "p0003.txt"}));
    // The theme name is cleared, so later tests do not pick up the test theme.
    QIcon::setThemeName(QString());
}

// A row marked 重複, selected, shows its picture beside that of the destination's file; another row
// shows its own alone. Each picture is named for a screen reader by its file.
void TestPreviewWindow::samePicturesSideBySide()
{
    TestDir& dir = m_window.dir();
    const QByteArray red = jpeg(200, 150, Qt::red);
    dir.createFile(QStringLiteral("src/a.jpg"), red);
    dir.createFile(QStringLiteral("src/b.jpg"), jpeg(200, 150, Qt::blue));
    Form1& form = prepare({}, {"a.jpg", "b.jpg"}, "p", "1");
    // keep.jpg is written after prepare with the same bytes as a.jpg, so it becomes a.jpg's twin.
    dir.createFile(QStringLiteral("dst/keep.jpg"), red);
    frmPreview* preview = openPreview(form);
    QVERIFY(preview);
    QTRY_VERIFY(preview->complete());
    QCOMPARE(rowsShown(preview), (QStringList{"a.jpg|p0001.jpg|重複 (keep.jpg)", "b.jpg|p0002.jpg|"}));
    QTreeWidget* list = preview->list();
    // A click on the centre of row 0 selects that row.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->topLevelItem(0)).center());
    QTRY_COMPARE(middleColour(preview->chosenPicture()->pixmap()), QStringLiteral("red"));
    QTRY_COMPARE(middleColour(preview->samePicture()->pixmap()), QStringLiteral("red"));
    QCOMPARE(accessibleName(preview->chosenPicture()), QStringLiteral("a.jpg"));
    QCOMPARE(accessibleName(preview->samePicture()), QStringLiteral("keep.jpg"));

    QTest::keyClick(list, Qt::Key_Down);
    QTRY_COMPARE(middleColour(preview->chosenPicture()->pixmap()), QStringLiteral("blue"));
    QCOMPARE(accessibleName(preview->chosenPicture()), QStringLiteral("b.jpg"));
    // The second row has no twin, so its side picture is empty but still carries a name of its
    // own.
    QCOMPARE(middleColour(preview->samePicture()->pixmap()), QStringLiteral("none"));
    QVERIFY(!accessibleName(preview->samePicture()).isEmpty());
    QVERIFY(accessibleName(preview->samePicture()) != QStringLiteral("keep.jpg"));
    // The screen reader's view of the window: every control named, none twice.
    const QString faults = unnamedOrTwice(accessibleControls(preview));
    QVERIFY2(faults.isEmpty(), qPrintable(faults));
    preview->close();
}

// `count` names in src/ for one photo: f0000.jpg and its hard links, which cost no space; fewer when a
// link cannot be made.
static QStringList manyLinks(TestDir& dir, const QByteArray& photo, int count)
{
    // Hard links share one file, so 400 names cost the space of one photo. If a link cannot be
    // made, the loop stops and returns fewer names, which callers check.
    const QByteArray first = QFile::encodeName(dir.createFile(QStringLiteral("src/f0000.jpg"), photo));
    QStringList names{QStringLiteral("f0000.jpg")};
    for (int i = 1; i < count; ++i) {
        const QString name = QStringLiteral("f%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
        if (::link(first.constData(),
                   QFile::encodeName(dir.filePath(QStringLiteral("src/") + name)).constData()) != 0)
            break;
        names << name;
    }
    return names;
}

// A long preview holds pictures only for the rows near the view: scrolled, the new rows get theirs
// and those left far behind let theirs go.
void TestPreviewWindow::picturesOnlyNearTheView()
{
    TestDir& dir = m_window.dir();
    const QStringList names = manyLinks(dir, jpeg(64, 48, Qt::red), 400);
    QCOMPARE(names.size(), 400);
    Form1& form = prepare({}, names, "p", "1");
    frmPreview* preview = openPreview(form);
    QVERIFY(preview);
    QTreeWidget* list = preview->list();
    // Counts the rows that hold a picture at the moment.
    const auto pictured = [list] {
        int count = 0;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            count += list->topLevelItem(i)->icon(0).isNull() ? 0 : 1;
        return count;
    };
    QTRY_COMPARE(rowPictureColour(preview, 0), QStringLiteral("red"));
    // The test waits for the loader to be idle, then 100 ms more, to show that loading has stopped
    // and not merely fallen behind.
    QTRY_COMPARE(ThumbnailLoader::working(), 0);
    QTest::qWait(100);
    // Fewer than 100 of the 400 rows have pictures, so only rows near the view were loaded.
    QVERIFY2(pictured() < 100, qPrintable(QString::number(pictured())));
    QCOMPARE(rowPictureColour(preview, 399), QStringLiteral("none"));

    list->scrollToBottom();
    QTRY_COMPARE(rowPictureColour(preview, 399), QStringLiteral("red"));
    QTRY_COMPARE(rowPictureColour(preview, 0), QStringLiteral("none"));
    QVERIFY2(pictured() < 100, qPrintable(QString::number(pictured())));
    preview->close();
}

// Closed while its pictures are still being made (2,000 rows of a large photo), the preview stops
// them at once.
void TestPreviewWindow::closingStopsThePictures()
{
    TestDir& dir = m_window.dir();
    // A large photo and 2000 rows keep the loader busy long enough for Esc to arrive mid-way.
    const QStringList names = manyLinks(dir, jpeg(2400, 1800, Qt::red), 2000);
    QCOMPARE(names.size(), 2000);
    Form1& form = prepare({}, names, "p", "1");
    frmPreview* preview = openPreview(form);
    QVERIFY(preview);
    QTRY_VERIFY(ThumbnailLoader::working() > 0);
    QTest::keyClick(preview, Qt::Key_Escape);
    // Nothing of it is left working once the window has closed.
    QCOMPARE(ThumbnailLoader::working(), 0);
    // Loading was checked at zero straight after Esc, before the window had gone, so closing must
    // stop the loaders at once.
    QTRY_VERIFY(!form.findChild<frmPreview*>());
    const QString made = dir.filePath(QStringLiteral("cache/thumbnails/normal"));
    // The thumbnail count is taken, then taken again 200 ms later; it must not grow after the
    // close.
    const int stored = QDir(made).entryList(QDir::Files).size();
    QTest::qWait(200);
    QCOMPARE(QDir(made).entryList(QDir::Files).size(), stored);
    // Fewer than 100 of the 2000 thumbnails were stored before the close stopped the work.
    QVERIFY2(stored < 100, qPrintable(QString::number(stored)));
}

QTEST_MAIN(TestPreviewWindow)
#include "tst_previewwindow.moc"
