#pragma once

#include "FileLooker.h"
#include "NumberedParts.h"
#include "RowRuns.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <optional>

// What the list knows of the split sets among its entries, following the
// list's edits: each row's set key is kept beside its text, so that an edit
// looks again only at the sets it touched, and the hints follow at the event
// loop's next turn, once for all of a command's edits. A move of an entry by
// one row (Sposta su, Sposta giù) is two rows trading texts: the hints
// follow it from what the last look at its set found of the set's order,
// without looking at the set whole, where that is enough.
//
// The rows each set to join spans are kept too, and follow a move at a
// span's edge, so that the entries standing among a set not their own are
// found without a look at the list.
//
// Each row's note is what the list shows beside it: a mark and one sentence.
// notesChanged says which rows' notes came, went or changed; the list's
// owner reads them with notesIn and hands them to the widget.
//
// It looks at no file itself: what the rules need of the file system (the
// sizes of a set's first pieces, whether the folder holds the first piece
// of a set the list begins past) is asked of a FileLooker, and the rules
// take what is not known yet as unknown. The facts come back later; the
// sets they concern are looked at again then, from the facts kept. A path's
// facts are kept until the list is emptied or the path is added again.
class ListSets final : public QObject
{
    Q_OBJECT

public:
    // From the least pressing to the most: a row shows the most pressing
    // of its marks, and all its sentences.
    enum class Mark : quint8 { CheckPlanned, CheckPassed, Warning, CheckFailed };

    struct Note
    {
        int row = 0;
        Mark mark = Mark::Warning;
        QString sentence;
    };

    // What a checksum file says of a listed file.
    struct Check
    {
        enum class State : quint8 { Planned, Passed, Failed };
        State state = State::Planned;
        // The checksum file's full path, and its algorithm's name ("CRC32").
        QString checksumFile;
        QString algorithm;
    };
    // A piece a checksum file lists beside listed pieces of its set, and
    // that the list lacks.
    struct MissingPiece
    {
        QString path;
        QString checksumFile;
    };

    // The one-step order of a set: rows from `first` on take `texts`.
    struct Order
    {
        int first = 0;
        QStringList texts;
    };

    explicit ListSets(QObject *parent = nullptr);

    // Where the facts come from; none: nothing is known of any file. Facts
    // asked of a looker set aside are asked again of the new one.
    void setLooker(FileLooker *looker);

    int count() const { return static_cast<int>(m_texts.size()); }
    const QStringList &texts() const { return m_texts; }

    // The list's edits, as the list makes them.
    void setText(int row, const QString &text);
    void setTexts(int first, const QStringList &texts);
    void append(const QStringList &texts);
    void removeRuns(const QList<RowRun> &runs);
    void clear();

    // Brings the hints up to the last edit now.
    void refreshHints();
    // The notes of rows first to last, from the top down.
    QList<Note> notesIn(int first, int last) const;
    // What is told about the entry at `row`; empty when nothing is.
    QString sentenceAt(int row) const;

    // What checksum files say of the listed files, by path, and the pieces
    // they list that the list lacks; each such piece is told on the entry
    // of its set that follows it in natural order, or on its last.
    void setChecks(QHash<QString, Check> checks, const QList<MissingPiece> &missing);
    // The same from a checksum plan made for `paths`; every check planned.
    void setChecks(const QStringList &paths, const Checksums::Plan &plan);
    // After a run: the files of these rows matched their checksums, or not.
    void markVerified(const QList<int> &rows);
    void markFailed(const QList<int> &rows);

    // How putting the set of the entry at `row` (or, for an entry told it
    // stands among a set, that set) in order leaves the rows from its first:
    // its entries in natural order, then the entries that stood among them.
    // Nothing when that changes nothing. Every other row stays as it is.
    std::optional<Order> orderAt(int row);

Q_SIGNALS:
    // The notes of rows first to last may have changed.
    void notesChanged(int first, int last);

private:
    // A row's text before setText changed it.
    struct Replaced
    {
        int row;
        QString before;
    };
    // What the last look at a set found of its order, for a set whose hints
    // follow from the order of its tokens alone (no small part 0).
    struct SetOrder
    {
        bool isSet = false;
        // Every entry in natural order but two neighbours in the set, the
        // wrong way round; otherwise every entry in natural order.
        bool reversed = false;
        // The hint the upper of those two carries once back in order, which
        // its mark out of order hides meanwhile.
        std::optional<NumberedParts::Hint> hidden;
    };

    QList<NumberedParts::Hint> lookAgain();
    void showHints(QList<NumberedParts::Hint> hints);
    void noteReplaced(int row);
    void noteOtherEdit();
    int swappedRows() const;
    bool followSwap(int row);
    bool followSwapWithinSet(int row, SetOrder &order);
    void rememberOrder(size_t key, const NumberedParts::SetLook &look);
    QList<NumberedParts::Hint> hintsOfPair(int row) const;
    void setHintsOfPair(int row, QList<NumberedParts::Hint> told);
    void takeFacts(const QList<FileFact> &facts);
    void takePlan(const QStringList &paths, const Checksums::Plan &plan);
    void planStale();
    void markChecks(const QList<int> &rows, Check::State state);
    void checksChanged();
    QString missingAnchor(const QString &missing) const;
    qint64 sizeOf(const QString &path);
    void findStrangers();
    void askForFacts();
    void hintsStale(size_t key);
    void hintsDue();
    QList<int> rowsOfKey(size_t key) const;
    QList<int> spanToOrderAt(int row);
    const NumberedParts::Hint *hintAt(int row) const;

    QStringList m_texts;
    // What the hints need of each row's text.
    QList<NumberedParts::Entry> m_parts;
    // By row, from the top down.
    QList<NumberedParts::Hint> m_hints;
    QSet<size_t> m_staleKeys;
    bool m_allStale = false;
    // The rows setText changed since the hints were last found, while those
    // are all the edits and no more than two (a move): otherwise
    // m_otherEdits.
    QList<Replaced> m_replaced;
    bool m_otherEdits = false;
    QHash<size_t, SetOrder> m_setOrders;
    // The rows of each set to join, by key.
    QHash<size_t, NumberedParts::Span> m_spans;
    // The entries that stand among a set not their own, from the top down;
    // told where their own set tells nothing.
    QList<NumberedParts::Hint> m_strangers;
    bool m_hintsDue = false;

    QPointer<FileLooker> m_looker;
    QMetaObject::Connection m_looked;
    // What is known of the paths looked at, and the paths asked for and not
    // answered yet, or to be asked for at the end of a look at the sets.
    QHash<QString, qint64> m_sizes;
    QSet<QString> m_asked;
    QStringList m_toAsk;
    QMetaObject::Connection m_planned;
    // A plan asked for and not come yet; the list changed since it was asked.
    bool m_planAsked = false;
    bool m_planStale = false;
    // By path: the checks, and what is told of missing pieces on an entry.
    QHash<QString, Check> m_checks;
    QHash<QString, QStringList> m_missingTold;
};
