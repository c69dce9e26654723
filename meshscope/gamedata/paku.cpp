/*
 * Shows the package entries in a table that can be filtered and sorted, opens .mvm and .wal
 * entries from it, and extracts entries to a folder. TPakForm owns the list, while PakEntryModel
 * holds a pointer to it and a vector of row indexes that is rebuilt for each new list or filter;
 * the model must therefore let go before the list is replaced. An extraction runs on a worker
 * thread with its own copy of the list, while the window polls shared atomics in a nested event
 * loop, and joins the thread before it reads the result.
 */
#include "meshscope/gamedata/paku.h"

#include <QAbstractTableModel>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QProgressDialog>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <numeric>
#include <thread>
#include <tuple>

#include "pak/pakglob.h"
#include "platform/errorbox.h"
#include "platform/fileio.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/seam.h"
#include "platform/tempdir.h"
#include "meshscope/gamedata/qorwals.h"

namespace {

// An extraction shows its progress dialog once it has run for half a
// second, as qorpak shows its bar.
constexpr int kExtractProgressDelay = 500;
constexpr int kProgressPollMs = 50;
constexpr int kShownProblems = 10;

// A variable beside the constant, so that SetPakExtractProgressDelay can change the delay and
// later return to the default.
int extractProgressDelay = kExtractProgressDelay;


// These are the model's column numbers and the indexes of kTitles; kColumns is their count and has
// to stay last.
enum Column { kName, kSize, kPackage, kColumns };

Seam<QString(QWidget* parent)> folderDialog;

QString RunFolderDialog(QWidget* parent)
{
    // The lambda is the built-in dialog; SetPakFolderDialog can set another on the seam. An empty
    // result means that no folder was chosen, and ExtractButtonClick then stops.
    return folderDialog.Run(
        [](QWidget* owner) {
            return QFileDialog::getExistingDirectory(owner, QStringLiteral("Extract to"), QString(),
                                                     QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
        },
        parent);
}

// Bytes that are not valid UTF-8 turn into replacement characters, so the result is for showing
// and not for finding an entry again.
QString FromBytes(std::string_view bytes) { return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())); }

std::string Lower(std::string_view text)
{
    std::string lower(text);
    // Only A to Z are folded, whatever the locale; the bytes of longer UTF-8 sequences pass
    // unchanged. Names and filter both come through here, so they compare alike.
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// A grey half-covered disc: the mark of an entry that the lookups do not use.
QIcon UnusedMark()
{
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(110, 110, 110), 1));
    p.setBrush(QColor(235, 235, 235));
    p.drawEllipse(QRectF(1.5, 1.5, 9, 9));
    p.setBrush(QColor(110, 110, 110));
    // Angles count in sixteenths of a degree, anticlockwise from three o'clock: the pie starts at
    // the top and sweeps 180 degrees, which fills the left half.
    p.drawPie(QRectF(1.5, 1.5, 9, 9), 90 * 16, 180 * 16);
    // Painting has to be over before the icon is made from the pixmap; the painter's destructor
    // would run only after that.
    p.end();
    return QIcon(pixmap);
}

} // namespace

// The listed entries, narrowed by the filter and in the order the user
// sorted them by. Rows are indexes into the list, so that filtering 100,000
// entries is one pass over their names and no item objects.
class PakEntryModel : public QAbstractTableModel {
public:
    explicit PakEntryModel(QObject* parent) : QAbstractTableModel(parent), mark_(UnusedMark()) {}

    // The list must outlive its use here; nullptr lets go of it.
    void SetList(const GamePackages* list)
    {
        // The reset tells the view that the indexes it holds are void, since the list and the rows
        // change together.
        beginResetModel();
        list_ = list;
        lowerNames_.clear();
        if (list) {
            // Lowered once for each list, so that typing in the filter costs a search and no
            // conversion.
            lowerNames_.reserve(list->entries.size());
            for (const GamePakEntry& e : list->entries)
                lowerNames_.push_back(Lower(list->Name(e)));
        }
        // filter_ and the sort order outlast the list, so a reload shows the new entries narrowed
        // and sorted as before.
        Refilter();
        endResetModel();
    }

    void SetFilter(const QString& text)
    {
        // A reset also clears the table's selection, so after a change of filter Extract takes all
        // the rows shown until something is selected again.
        beginResetModel();
        filter_ = Lower(text.toStdString());
        Refilter();
        endResetModel();
    }

    // The row counts in the present filter and order, and must be below rowCount(), as it is not
    // tested here. The reference points into the list and ends with it.
    const GamePakEntry& EntryAt(int row) const { return list_->entries[rows_[size_t(row)]]; }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        // The table is flat: a valid parent is a cell, and cells have no rows below them.
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : kColumns; }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        static const char* const kTitles[kColumns] = {"Name", "Size", "Package"};
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < kColumns)
            return QString::fromLatin1(kTitles[section]);
        return {};
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= rowCount())
            return {};
        const GamePakEntry& e = EntryAt(index.row());
        const bool unused = e.mark != PakEntryMark::Used;
        switch (role) {
        case Qt::DisplayRole:
            if (index.column() == kName)
                return FromBytes(list_->Name(e));
            // Sorting does not go by this text but by the number in Sort; as text, 1000 would come
            // before 200.
            if (index.column() == kSize)
                return QString::number(list_->Entry(e).fileLength);
            return QString::fromStdString(ExtractFileName(list_->packages[e.package].path));
        case Qt::TextAlignmentRole:
            if (index.column() == kSize)
                return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
            return {};
        case Qt::DecorationRole:
            return index.column() == kName && unused ? QVariant(mark_) : QVariant();
        case Qt::ForegroundRole:
            return unused ? QVariant(QColor(120, 120, 120)) : QVariant();
        case Qt::ToolTipRole:
            return Why(e);
        // Gives the mark as a number, for code that needs to know it without going by the icon or
        // the colour.
        case kPakMarkRole:
            return static_cast<int>(e.mark);
        default:
            return {};
        }
    }

    void sort(int column, Qt::SortOrder order) override
    {
        beginResetModel();
        sortColumn_ = column;
        sortOrder_ = order;
        Sort();
        endResetModel();
    }

private:
    QString Why(const GamePakEntry& e) const
    {
        if (e.mark == PakEntryMark::LooseOverrides)
            return QStringLiteral("Not used: the loose file %1 is found first")
                .arg(QString::fromStdString(LoosePath(std::string(list_->Name(e)))));
        if (e.mark == PakEntryMark::Shadowed) {
            const QString holder = QString::fromStdString(ExtractFileName(list_->packages[e.shadowedBy].path));
            // The holder can be the entry's own package, when its directory has the name twice,
            // hence the two wordings.
            return e.shadowedBy == e.package ? QStringLiteral("Not used: an earlier entry of %1 has this name").arg(holder)
                                             : QStringLiteral("Not used: %1 holds this name too").arg(holder);
        }
        return {};
    }

    void Refilter()
    {
        // Cleared before the test for a list, so that without one the model has no rows and the
        // view has nothing to ask for.
        rows_.clear();
        if (!list_)
            return;
        const size_t count = list_->entries.size();
        // An empty filter keeps every entry, one with wildcards is matched as a mask, and other
        // text is searched for anywhere in the path, so "tank" finds "models/tank/skin.wal".
        if (filter_.empty()) {
            rows_.resize(count);
            std::iota(rows_.begin(), rows_.end(), 0u);
        } else if (const GlobMask mask(filter_); mask.HasWildcards()) {
            // A mask without a folder is for file names, as a file manager's
            // filter (or find -name) takes it: "*.tga" finds the pictures in
            // every folder.
            const bool wholePath = filter_.find('/') != std::string::npos;
            for (size_t k = 0; k < count; ++k) {
                std::string_view name = lowerNames_[k];
                // In "models/tank/skin.tga" the last slash is at 11, so 12 bytes go and "skin.tga"
                // is left to match.
                if (!wholePath)
                    name.remove_prefix(name.rfind('/') + 1);  // npos + 1 is 0
                if (mask.Matches(name))
                    rows_.push_back(static_cast<uint32_t>(k));
            }
        } else {
            for (size_t k = 0; k < count; ++k)
                if (lowerNames_[k].find(filter_) != std::string::npos)
                    rows_.push_back(static_cast<uint32_t>(k));
        }
        // Each refill leaves the rows in list order, so the user's sort has to be applied again.
        Sort();
    }

    // Unsorted rows stay in package and directory order.
    void Sort()
    {
        if (sortColumn_ < 0 || sortColumn_ >= kColumns) {
            // Ascending indexes are the list's own order, which undoes an earlier sort.
            std::sort(rows_.begin(), rows_.end());
            return;
        }
        // The three branches must give one tuple type, so the part a column does not use holds a
        // constant. The row comes last and makes each key unique, so entries of equal size or
        // package follow list order. Names compare by their bytes as stored, which puts "Z" before
        // "a".
        auto key = [this](uint32_t row) {
            const GamePakEntry& e = list_->entries[row];
            return sortColumn_ == kName   ? std::tuple(list_->Name(e), uint64_t(0), row)
                   : sortColumn_ == kSize ? std::tuple(std::string_view(), uint64_t(list_->Entry(e).fileLength), row)
                                          : std::tuple(std::string_view(), uint64_t(e.package), row);
        };
        // Descending swaps the whole comparison, ties included: rows 3 and 7 of equal size stand
        // as 7, 3.
        if (sortOrder_ == Qt::AscendingOrder)
            std::sort(rows_.begin(), rows_.end(), [&](uint32_t a, uint32_t b) { return key(a) < key(b); });
        else
            std::sort(rows_.begin(), rows_.end(), [&](uint32_t a, uint32_t b) { return key(b) < key(a); });
    }

    const GamePackages* list_ = nullptr;
    // Runs parallel to list_->entries: element k is the lowered name of entry k.
    std::vector<std::string> lowerNames_;
    // One element for each row shown, holding its index in list_->entries.
    std::vector<uint32_t> rows_;
    std::string filter_;
    // -1 means not sorted, as does any number outside the columns.
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    QIcon mark_;
};

void SetPakFolderDialog(PakFolderDialog dialog) { folderDialog.Set(std::move(dialog)); }

TPakForm::TPakForm(QWidget* parent) : QWidget(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("TPakForm"));
    setWindowTitle(QStringLiteral("Packages"));
    resize(560, 420);

    FilterEdit = new QLineEdit(this);
    FilterEdit->setObjectName(QStringLiteral("FilterEdit"));
    FilterEdit->setAccessibleName(QStringLiteral("Filter"));
    FilterEdit->setPlaceholderText(QStringLiteral("Filter: part of a game path, or a mask such as *.tga or models/*/*.wal"));
    FilterEdit->setClearButtonEnabled(true);
    FilterEdit->setToolTip(QStringLiteral("Shows the entries whose game path holds this text (in any case), or that "
                                          "match it as a mask: * and ? match within one folder, [abc] one of the "
                                          "characters listed, [!abc] one that is not; a mask without / matches "
                                          "file names, one with / whole game paths"));

    model_ = new PakEntryModel(this);
    EntryTable = new QTableView(this);
    EntryTable->setObjectName(QStringLiteral("EntryTable"));
    EntryTable->setAccessibleName(QStringLiteral("Packages"));
    EntryTable->setModel(model_);
    EntryTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    EntryTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    EntryTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    EntryTable->setWordWrap(false);
    // Tab leaves the table for the buttons: the arrow keys move between rows.
    EntryTable->setTabKeyNavigation(false);
    EntryTable->setShowGrid(false);
    EntryTable->verticalHeader()->hide();
    // Rows of one height let the view skip measuring 100,000 of them.
    EntryTable->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    EntryTable->verticalHeader()->setDefaultSectionSize(EntryTable->fontMetrics().height() + 4);
    EntryTable->horizontalHeader()->setSectionResizeMode(kName, QHeaderView::Stretch);
    EntryTable->horizontalHeader()->setSectionResizeMode(kSize, QHeaderView::ResizeToContents);
    EntryTable->horizontalHeader()->setSectionResizeMode(kPackage, QHeaderView::ResizeToContents);
    // No column is sorted at first: the entries stand in the order the lookups try them.
    EntryTable->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Enabling sorts at once by the header's indicator, so the indicator has to be taken off
    // first.
    EntryTable->setSortingEnabled(true);

    StatusLabel = new QLabel(this);
    StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    StatusLabel->setWordWrap(true);
    StatusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ReloadButton = new QPushButton(QStringLiteral("Reload"), this);
    ReloadButton->setObjectName(QStringLiteral("ReloadButton"));
    ReloadButton->setToolTip(QStringLiteral("Read the packages of the data directory again"));
    ExtractButton = new QPushButton(QStringLiteral("Extract..."), this);
    ExtractButton->setObjectName(QStringLiteral("ExtractButton"));
    ExtractButton->setToolTip(QStringLiteral("Write the selected entries (or all shown) below a folder"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(StatusLabel, 1);
    buttons->addWidget(ReloadButton);
    buttons->addWidget(ExtractButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(FilterEdit);
    layout->addWidget(EntryTable, 1);
    layout->addLayout(buttons);

    connect(FilterEdit, &QLineEdit::textChanged, this, [this] { FilterEditChange(); });
    // A double-click, or Return on the current row.
    connect(EntryTable, &QTableView::activated, this,
            [this](const QModelIndex& index) { EntryTableDblClick(index); });
    connect(ReloadButton, &QPushButton::clicked, this, [this] { ReloadButtonClick(); });
    connect(ExtractButton, &QPushButton::clicked, this, [this] { ExtractButtonClick(); });
}

TPakForm::~TPakForm()
{
    // The table outlives list_ (children go in QWidget's destructor) and may
    // still ask for rows while it is hidden.
    model_->SetList(nullptr);
}

void TPakForm::Open()
{
    // Reads the packages anew at each opening, since the data directory or its files may have
    // changed while the window was closed.
    ReloadButtonClick();
    show();
    raise();
    activateWindow();
    emit Opened();
}

void TPakForm::ReloadButtonClick()
{
    RunGuarded(this, [this] {
        // The new list is complete before the old one is touched, so an error in reading leaves
        // the table as it was. The model then lets go first, because the move replaces the entries
        // that its rows and lowered names belong to.
        GamePackages fresh = ListGamePackages();
        model_->SetList(nullptr);
        list_ = std::move(fresh);
        model_->SetList(&list_);
    });
    ShowStatus();
}

void TPakForm::FilterEditChange()
{
    model_->SetFilter(FilterEdit->text());
    ShowStatus();
}

void TPakForm::ShowStatus()
{
    QString text;
    const qsizetype shown = model_->rowCount();
    const qsizetype total = static_cast<qsizetype>(list_.entries.size());
    text = shown == total ? QStringLiteral("%1 entries").arg(total)
                          : QStringLiteral("%1 of %2 entries").arg(shown).arg(total);
    text += QStringLiteral(" in %1 package%2").arg(list_.packages.size()).arg(list_.packages.size() == 1 ? "" : "s");
    // Takes the place of the counts, but the notes still follow: when the very first package
    // cannot be read, they say why nothing is listed.
    if (list_.packages.empty())
        text = QStringLiteral("No package in the data directory %1").arg(QString::fromStdString(list_.dataDir));
    for (const std::string& note : list_.notes)
        text += QStringLiteral("\n") + QString::fromStdString(note);
    StatusLabel->setText(text);
}

const GamePakEntry& TPakForm::EntryAt(int row) const { return model_->EntryAt(row); }

void TPakForm::EntryTableDblClick(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    const GamePakEntry entry = model_->EntryAt(index.row());
    const std::string name(list_.Name(entry));
    const std::string ext = ExtractFileExt(name);
    // Entries with another extension do nothing when activated.
    if (ext != ".mvm" && ext != ".wal")
        return;
    RunGuarded(this, [&] {
        // Into the private temporary folder, as the skin list's View does.
        const std::string temp = TempFilePath("qortemp" + ext);
        WriteTemporaryFile(temp, ReadGamePakEntry(list_, entry));
        // The path is in the file system's own bytes; decodeName is the reverse of the encodeName
        // in ExtractEntries.
        const QString file = QFile::decodeName(QByteArray::fromStdString(temp));
        if (ext == ".wal") {
            if (!StartSiblingProgram(QStringLiteral("qorwal"), {file}))
                ShowErrorBox(this, QStringLiteral("Error"), QStringLiteral("Windows could not launch QorWAL"));
            return;
        }
        // The file is a temporary copy, so the caption tells where the model came from, as in
        // "pak1.pak:models/tank/tris.mvm".
        const QString caption =
            QString::fromStdString(ExtractFileName(list_.packages[entry.package].path)) + QLatin1Char(':') +
            FromBytes(name);
        emit ModelChosen(file, caption);
    });
}

void TPakForm::ExtractButtonClick()
{
    std::vector<GamePakEntry> entries;
    QModelIndexList selected = EntryTable->selectionModel()->selectedRows();
    // With nothing selected, the rows shown are taken, so the filter decides what is extracted.
    if (selected.isEmpty()) {
        for (int row = 0; row < model_->rowCount(); ++row)
            entries.push_back(model_->EntryAt(row));
    } else {
        // In the order the table shows them, whatever order they were picked in.
        std::sort(selected.begin(), selected.end(),
                  [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
        for (const QModelIndex& index : selected)
            entries.push_back(model_->EntryAt(index.row()));
    }
    if (entries.empty())
        return;
    const QString folder = RunFolderDialog(this);
    if (folder.isEmpty())
        return;
    ExtractEntries(entries, folder);
}

void TPakForm::ExtractEntries(const std::vector<GamePakEntry>& entries, const QString& folder)
{
    const std::string root = QFile::encodeName(folder).toStdString();
    std::error_code ignored;  // a folder that cannot be made shows as each entry's error
    std::filesystem::create_directories(root, ignored);
    StatusLabel->setText(QStringLiteral("Extracting %1 entries to %2...").arg(entries.size()).arg(folder));

    // The work runs on a thread of its own, with a copy of the list (a reload
    // meanwhile changes nothing under it), so that the window goes on
    // painting and answering, and Cancel is seen between two entries.
    struct Shared {
        // Written by the worker and read by the poll below. It is a place in entries, as
        // ExtractGamePakEntries reports it.
        std::atomic<size_t> done{0};
        // Set by the window; the worker reads it before each entry, so an entry already begun is
        // not cut short by it.
        std::atomic<bool> cancel{false};
        std::atomic<bool> finished{false};
        // result and failure are not atomic: the worker writes them before it ends, and the window
        // may read them only after the join.
        PakExtraction result;
        std::string failure;  // an error that ended the work early
    };
    auto shared = std::make_shared<Shared>();
    std::thread worker([shared, list = list_, entries, root] {
        // An exception that left the thread's function would end the program, so its text is kept
        // and shown by the window later.
        try {
            shared->result = ExtractGamePakEntries(list, entries, root, [&](size_t done) {
                // Relaxed order is enough here and for cancel, as no other data is handed over by
                // these two.
                shared->done.store(done, std::memory_order_relaxed);
                return !shared->cancel.load(std::memory_order_relaxed);
            });
        } catch (const std::exception& e) {
            shared->failure = e.what();
        }
        shared->finished.store(true);
    });

    // Shown only for an extraction that takes a while.
    QProgressDialog progress(QStringLiteral("Extracting %1 entries to %2").arg(entries.size()).arg(folder),
                             QStringLiteral("Cancel"), 0, static_cast<int>(entries.size()), this);
    progress.setObjectName(QStringLiteral("ExtractProgress"));
    progress.setWindowTitle(QStringLiteral("Packages"));
    progress.setWindowModality(Qt::WindowModal);
    // Otherwise the dialog would reset and hide itself on reaching its maximum; here it goes away
    // only after the join.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setMinimumDuration(extractProgressDelay);
    QObject::connect(&progress, &QProgressDialog::canceled, [shared] { shared->cancel.store(true); });

    // The nested loop keeps events flowing while this function waits, and the timer ends it once
    // the worker reports that it has finished.
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(kProgressPollMs);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (shared->finished.load()) {
            loop.quit();
            return;
        }
        // A new value can bring a cancelled dialog back into view, so the bar is left alone from
        // then on.
        if (!progress.wasCanceled())
            progress.setValue(static_cast<int>(shared->done.load(std::memory_order_relaxed)));
    });
    poll.start();
    loop.exec();
    poll.stop();
    // The loop also ends when the program is leaving: the work stops then.
    shared->cancel.store(true);
    // Waits for the entry in hand. A std::thread destroyed while still joinable ends the program,
    // so the join must stay on every way out from here.
    worker.join();
    progress.hide();

    const PakExtraction& result = shared->result;
    QString status = QStringLiteral("%1 entries extracted to %2").arg(result.written).arg(folder);
    // This comes from the extraction itself and not from the cancel flag, which by now is set in
    // every case.
    if (result.cancelled)
        status += QStringLiteral(" (cancelled)");
    StatusLabel->setText(status);
    // When the work threw, result was never assigned, so there are no single problems to show and
    // the error text stands alone.
    if (!shared->failure.empty()) {
        ShowErrorBox(this, QStringLiteral("Error"), QString::fromStdString(shared->failure));
    } else if (!result.problems.empty()) {
        QString text = QStringLiteral("%1 entries could not be extracted:").arg(result.problems.size());
        // With 12 problems the heading says 12, ten lines follow, and dots stand for the other
        // two.
        for (size_t k = 0; k < result.problems.size() && k < kShownProblems; ++k)
            text += QLatin1Char('\n') + QString::fromStdString(result.problems[k]);
        if (result.problems.size() > kShownProblems)
            text += QStringLiteral("\n...");
        ShowErrorBox(this, QStringLiteral("Error"), text);
    }
}

void SetPakExtractProgressDelay(int milliseconds)
{
    // Zero is a real delay and is kept; a negative number restores the default.
    extractProgressDelay = milliseconds < 0 ? kExtractProgressDelay : milliseconds;
}

void TPakForm::closeEvent(QCloseEvent* event)
{
    event->accept();
    // Sent while the close event is still being handled, so the window is not hidden yet when the
    // slots run.
    emit Closed();
}
