#include "DestinationLoad.h"

#include "FolderBrowser.h"
#include "FolderLister.h"
#include "ListFileFormat.h"
#include "Paths.h"
#include "SequenceInference.h"
#include "SlotAccess.h"
#include "WorkValue.h"

#include <QHash>

#include <array>

namespace {
// One slot's field as the file gave it.
struct SlotField
{
    QString value;
    bool hadField = false;
    bool wasLine = false;
    QByteArray line;
};

std::array<SlotField, SlotCount> readFields(const QString& iniFile)
{
    ListFile::FieldReader file;
    file.open(iniFile); // a missing file makes every field read below fail
    // A failed read keeps the last field read: slots past a short file repeat it.
    std::array<SlotField, SlotCount> fields;
    QString readValue;
    for (SlotField& slot : fields) {
        const std::optional<QString> field = file.readField();
        slot.hadField = field.has_value();
        if (slot.hadField)
            readValue = *field;
        slot.value = readValue;
        slot.wasLine = slot.hadField && file.lastFieldWasLine();
        slot.line = slot.wasLine ? file.lastFieldLine() : QByteArray();
    }
    file.close();
    return fields;
}

void markSlot(LoadTarget& t, int i)
{
    if (t.ws.PathFrag == 1) {
        t.slots.setStartRenUsable(i, false);
        t.slots.setFileName(i, QString());
        t.slots.setFileNo(i, t.slots.copyPath(i).isEmpty() ? QString() : QStringLiteral("1"));
        t.slots.setNamesWhenNumbered(i, std::nullopt);
    } else {
        t.slots.setStartRenUsable(i, true);
    }
}
} // namespace

void loadDestinations(LoadTarget& t)
{
    t.ws.ChangeFrag = WorkValue::int16(0);
    t.ws.IniFile = Paths::inFolder(t.listFileFolder, ListFile::fileName());
    const std::array<SlotField, SlotCount> fields = readFields(t.ws.IniFile.toText());

    // The slots' folders are read side by side off this thread, each once, in the slots' order: a
    // share that does not answer disables its slot after the limit instead of holding the window.
    QStringList folders;
    QHash<QString, int> place;
    QHash<int, int> uses;
    for (const SlotField& field : fields) {
        if (field.value.isEmpty())
            continue;
        if (!place.contains(field.value)) {
            place.insert(field.value, static_cast<int>(folders.size()));
            folders.push_back(field.value);
        }
        ++uses[place.value(field.value)];
    }
    FolderLister lister(folders, t.folderLimitMs);
    // A folder named by several slots (a short file repeats its last field) is read once and kept
    // only until its last slot has it.
    QHash<int, FolderListing> kept;
    const auto listingOf = [&](const QString& folder) {
        const int at = place.value(folder);
        FolderListing listing = kept.contains(at) ? kept.value(at) : lister.take(at);
        if (--uses[at] > 0)
            kept.insert(at, listing);
        else
            kept.remove(at);
        return listing;
    };

    for (int i = 0; i < SlotCount; ++i) {
        const SlotField& field = fields.at(i);
        t.ws.PathFrag = WorkValue::int16(0);
        if (!field.hadField)
            t.ws.PathFrag = WorkValue::int16(1);
        t.slots.setCopyPath(i, field.value);
        if (field.value.isEmpty()) {
            t.slots.setFileName(i, QString());
            t.slots.setFileNo(i, QString());
            t.ws.PathFrag = WorkValue::int16(1);
        } else {
            FolderListing listing = listingOf(field.value);
            if (listing.state == FolderListing::State::Listed)
                t.browser.showFiles(field.value, std::move(listing.files));
            else
                t.ws.PathFrag = WorkValue::int16(1);
            if (listing.state == FolderListing::State::NoAnswer && t.noAnswer &&
                !t.noAnswer->contains(field.value))
                t.noAnswer->push_back(field.value);
            // A slot whose folder is not there is marked below, which sets all that the inference would.
            if (listing.state == FolderListing::State::Listed)
                Ref(t.slots, t.browser, i);
        }
        markSlot(t, i);
        if (t.loaded)
            (*t.loaded)[i] = LoadedSlot{t.slots.copyPath(i), field.hadField, field.wasLine, field.line};
    }

    t.browser.setDrive(t.programFolder);
    t.browser.setDirPath(t.programFolder);
    t.browser.setFilePath(t.programFolder);
}
