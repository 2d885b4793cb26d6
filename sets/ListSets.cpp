#include "ListSets.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

// More new keys than this and the whole list is looked at again, once,
// rather than the list once a key.
constexpr qsizetype kMostStaleKeys = 16;

// What follows the last "/": a name shown in a sentence, found without a
// look at the file system.
QString fileNameOf(const QString &path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

bool byRow(const NumberedParts::Hint &a, const NumberedParts::Hint &b)
{
    return a.index < b.index;
}

// Where the hints for `row` and the rows below it begin.
qsizetype firstHintFrom(const QList<NumberedParts::Hint> &hints, int row)
{
    return std::lower_bound(hints.cbegin(), hints.cend(), row,
                            [](const NumberedParts::Hint &hint, int at) { return hint.index < at; })
        - hints.cbegin();
}

} // namespace

ListSets::ListSets(QObject *parent)
    : QObject(parent)
{ }

void ListSets::setLooker(FileLooker *looker)
{
    if (looker == m_looker)
        return;
    disconnect(m_looked);
    disconnect(m_planned);
    m_looker = looker;
    m_planAsked = false;
    if (looker) {
        m_looked = connect(looker, &FileLooker::looked, this, &ListSets::takeFacts);
        m_planned = connect(looker, &FileLooker::planned, this, &ListSets::takePlan);
        if (!m_texts.isEmpty())
            planStale();
    }
    // What the last looker did not answer is asked again when a set needs it.
    if (!m_asked.isEmpty()) {
        m_asked.clear();
        m_allStale = true;
        hintsDue();
    }
}

// Unknown yet: asked of the looker once the look at the sets is over.
qint64 ListSets::sizeOf(const QString &path)
{
    const auto known = m_sizes.constFind(path);
    if (known != m_sizes.cend())
        return *known;
    if (m_looker && !m_asked.contains(path)) {
        m_asked.insert(path);
        m_toAsk.append(path);
    }
    return -1;
}

void ListSets::askForFacts()
{
    if (m_toAsk.isEmpty())
        return;
    const QStringList paths = std::exchange(m_toAsk, {});
    if (m_looker)
        m_looker->ask(paths);
}

// The sets of the paths are looked at again, from what is known now.
void ListSets::takeFacts(const QList<FileFact> &facts)
{
    for (const FileFact &fact : facts) {
        if (!m_asked.remove(fact.path))
            continue;
        m_sizes.insert(fact.path, fact.size);
        hintsStale(NumberedParts::partOf(fact.path).key);
    }
}

// One plan at a time: edits made while one is made ask for another once it
// has come.
void ListSets::planStale()
{
    m_planStale = true;
    if (!m_looker || m_planAsked)
        return;
    m_planStale = false;
    m_planAsked = true;
    // Sent once the command's edits are over, not once an edit.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_looker)
                m_looker->askPlan(m_texts);
            else
                m_planAsked = false;
        },
        Qt::QueuedConnection);
}

void ListSets::takePlan(const QStringList &paths, const Checksums::Plan &plan)
{
    m_planAsked = false;
    if (m_texts.isEmpty())
        return;
    if (m_planStale) {
        planStale();
        return;
    }
    setChecks(paths, plan);
}

void ListSets::setChecks(const QStringList &paths, const Checksums::Plan &plan)
{
    QHash<QString, Check> checks;
    QHash<size_t, QString> checksumFileOfSet;
    for (qsizetype i = 0; i < plan.pieces.size() && i < paths.size(); ++i) {
        const std::optional<Checksums::Expected> &expected = plan.pieces.at(i);
        if (!expected)
            continue;
        checks.insert(paths.at(i),
                      {Check::State::Planned, expected->checksumFile, Checksums::nameOf(expected->algorithm)});
        checksumFileOfSet.insert(NumberedParts::partOf(paths.at(i)).key, expected->checksumFile);
    }
    // The whole file's checksum covers every entry that has none of its own.
    if (plan.whole) {
        for (const QString &path : paths) {
            if (!checks.contains(path) && path != plan.whole->checksumFile)
                checks.insert(
                    path, {Check::State::Planned, plan.whole->checksumFile, Checksums::nameOf(plan.whole->algorithm)});
        }
    }
    QList<MissingPiece> missing;
    for (const QString &path : plan.missing)
        missing.append({path, checksumFileOfSet.value(NumberedParts::partOf(path).key)});
    setChecks(std::move(checks), missing);
}

void ListSets::setChecks(QHash<QString, Check> checks, const QList<MissingPiece> &missing)
{
    // Most lists have no checksum files: nothing to tell again.
    if (checks.isEmpty() && missing.isEmpty() && m_checks.isEmpty() && m_missingTold.isEmpty())
        return;
    m_checks = std::move(checks);
    m_missingTold.clear();
    // A checksum file dragged in with its pieces would be joined into the
    // file they make: its entry says what it is for.
    QSet<QString> checksumFiles;
    for (const Check &check : std::as_const(m_checks))
        checksumFiles.insert(check.checksumFile);
    for (const QString &listed : std::as_const(m_texts)) {
        if (checksumFiles.contains(listed) && !m_missingTold.contains(listed))
            m_missingTold[listed].append(
                QStringLiteral("File di checksum delle parti: serve a verificarle, non va unito"));
    }
    for (const MissingPiece &piece : missing) {
        const QString anchor = missingAnchor(piece.path);
        if (anchor.isEmpty())
            continue;
        m_missingTold[anchor].append(
            QStringLiteral("Manca %1, elencato in %2").arg(fileNameOf(piece.path), fileNameOf(piece.checksumFile)));
    }
    checksChanged();
}

// The entry of the missing piece's set that follows it in natural order,
// or the set's last; none when no entry of its set is listed.
QString ListSets::missingAnchor(const QString &missing) const
{
    const NumberedParts::Part part = NumberedParts::partOf(missing);
    if (part.key == 0)
        return {};
    int following = -1;
    int highest = -1;
    for (const int row : rowsOfKey(part.key)) {
        const quint64 number = m_parts.at(row).number;
        if (number > part.number && (following < 0 || number < m_parts.at(following).number))
            following = row;
        if (highest < 0 || number > m_parts.at(highest).number)
            highest = row;
    }
    const int anchor = following >= 0 ? following : highest;
    return anchor >= 0 ? m_texts.at(anchor) : QString();
}

void ListSets::markVerified(const QList<int> &rows)
{
    markChecks(rows, Check::State::Passed);
}

void ListSets::markFailed(const QList<int> &rows)
{
    markChecks(rows, Check::State::Failed);
}

void ListSets::markChecks(const QList<int> &rows, Check::State state)
{
    for (const int row : rows) {
        if (row < 0 || row >= count())
            continue;
        const auto check = m_checks.find(m_texts.at(row));
        if (check != m_checks.end())
            check->state = state;
    }
    checksChanged();
}

void ListSets::checksChanged()
{
    if (!m_texts.isEmpty())
        Q_EMIT notesChanged(0, count() - 1);
}

// Posted, not timed: the hints are then found before the paint the edit
// asked for, which shows them too, rather than in a second paint after it.
void ListSets::hintsDue()
{
    if (m_hintsDue)
        return;
    m_hintsDue = true;
    QMetaObject::invokeMethod(this, &ListSets::refreshHints, Qt::QueuedConnection);
}

void ListSets::setText(int row, const QString &text)
{
    noteReplaced(row);
    m_texts[row] = text;
    hintsStale(m_parts.at(row).key);
    const NumberedParts::Part part = NumberedParts::partOf(text);
    m_parts[row] = {part.key, part.number};
    hintsStale(part.key);
    // A move is whole once its two rows have traded texts: its hints are
    // found at once, so that a view lays its rows out again once for both
    // changes, not a second time when the hints would follow.
    if (swappedRows() >= 0)
        refreshHints();
}

void ListSets::setTexts(int first, const QStringList &texts)
{
    noteOtherEdit();
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const auto row = static_cast<int>(first + i);
        if (m_texts.at(row) == texts.at(i))
            continue;
        hintsStale(m_parts.at(row).key);
        m_texts[row] = texts.at(i);
        const NumberedParts::Part part = NumberedParts::partOf(texts.at(i));
        m_parts[row] = {part.key, part.number};
        hintsStale(part.key);
    }
    refreshHints();
}

void ListSets::append(const QStringList &texts)
{
    if (texts.isEmpty())
        return;
    const int first = count();
    noteOtherEdit();
    m_texts.append(texts);
    const QList<NumberedParts::Entry> added = NumberedParts::entriesOf(m_texts, first);
    m_parts.append(added);
    // A batch is mostly a few split files, one piece after another.
    size_t previous = 0;
    for (const NumberedParts::Entry &entry : added) {
        if (entry.key != previous)
            hintsStale(entry.key);
        previous = entry.key;
    }
    planStale();
    // A file added again may have changed since it was looked at.
    if (!m_sizes.isEmpty()) {
        for (qsizetype row = first; row < m_texts.size(); ++row) {
            if (m_parts.at(row).key != 0)
                m_sizes.remove(m_texts.at(row));
        }
    }
}

void ListSets::removeRuns(const QList<RowRun> &runs)
{
    if (runs.isEmpty())
        return;
    noteOtherEdit();
    removeRowRuns(m_texts, runs);
    removeRowRuns(m_parts, runs);
    // The hints stay with their rows, as the list's annotations do, until
    // every hint is found again.
    removeItemsOfRowRuns(m_hints, runs, &NumberedParts::Hint::index);
    removeItemsOfRowRuns(m_strangers, runs, &NumberedParts::Hint::index);
    m_allStale = true;
    hintsDue();
    planStale();
}

void ListSets::clear()
{
    QStringList().swap(m_texts);
    QList<NumberedParts::Entry>().swap(m_parts);
    QList<NumberedParts::Hint>().swap(m_hints);
    QSet<size_t>().swap(m_staleKeys);
    m_allStale = false;
    m_replaced.clear();
    m_otherEdits = false;
    QHash<size_t, SetOrder>().swap(m_setOrders);
    QHash<size_t, NumberedParts::Span>().swap(m_spans);
    QList<NumberedParts::Hint>().swap(m_strangers);
    // Answers to questions asked before are dropped as they come.
    QHash<QString, qint64>().swap(m_sizes);
    QSet<QString>().swap(m_asked);
    m_toAsk.clear();
    QHash<QString, Check>().swap(m_checks);
    QHash<QString, QStringList>().swap(m_missingTold);
    // A plan under way is of the list as it was: it is dropped as it comes.
    m_planStale = false;
}

void ListSets::hintsStale(size_t key)
{
    if (key == 0 || m_allStale)
        return;
    m_staleKeys.insert(key);
    if (m_staleKeys.size() > kMostStaleKeys) {
        m_allStale = true;
        m_staleKeys.clear();
    }
    hintsDue();
}

QList<int> ListSets::rowsOfKey(size_t key) const
{
    // Counted first, so that a set of all the list is written in one go.
    const auto count = std::count_if(m_parts.cbegin(), m_parts.cend(),
                                     [key](const NumberedParts::Entry &entry) { return entry.key == key; });
    QList<int> rows(count);
    int *next = rows.data();
    for (qsizetype row = 0; row < m_parts.size(); ++row) {
        if (m_parts.at(row).key == key)
            *next++ = static_cast<int>(row);
    }
    return rows;
}

void ListSets::refreshHints()
{
    m_hintsDue = false;
    const int swapped = swappedRows();
    m_replaced.clear();
    m_otherEdits = false;
    if (!m_allStale && m_staleKeys.isEmpty())
        return;
    if (swapped >= 0 && !m_allStale && followSwap(swapped)) {
        m_staleKeys.clear();
    } else {
        showHints(lookAgain());
    }
    findStrangers();
}

void ListSets::findStrangers()
{
    QList<NumberedParts::Hint> strangers;
    for (const int row : NumberedParts::strangersIn(m_parts, m_spans.values()))
        strangers.append({row, NumberedParts::Hint::Kind::AmongOtherSet});
    const auto [first, last] = changedRows(m_strangers.cbegin(), m_strangers.cend(), strangers.cbegin(),
                                           strangers.cend(), &NumberedParts::Hint::index);
    m_strangers = std::move(strangers);
    if (last >= 0)
        Q_EMIT notesChanged(first, last);
}

QList<NumberedParts::Hint> ListSets::lookAgain()
{
    const NumberedParts::SizeOf sizeOf = [this](int row) { return this->sizeOf(m_texts.at(row)); };
    const NumberedParts::InFolder inFolder = [this](const QString &path) { return this->sizeOf(path) >= 0; };
    QList<NumberedParts::Hint> hints;
    if (m_allStale) {
        NumberedParts::ListLook look = NumberedParts::lookAtList(m_texts, m_parts, sizeOf, inFolder);
        hints = std::move(look.hints);
        m_setOrders.clear();
        m_spans.clear();
        for (const NumberedParts::Span &span : std::as_const(look.spans))
            m_spans.insert(span.key, span);
    } else {
        for (const NumberedParts::Hint &told : std::as_const(m_hints)) {
            if (!m_staleKeys.contains(m_parts.at(told.index).key))
                hints.append(told);
        }
        for (const size_t key : std::as_const(m_staleKeys)) {
            const QList<int> rows = rowsOfKey(key);
            if (rows.size() < 2) {
                m_setOrders.remove(key);
                m_spans.remove(key);
                continue;
            }
            const NumberedParts::SetLook look = NumberedParts::lookAtSet(m_texts, m_parts, rows, sizeOf, inFolder);
            rememberOrder(key, look);
            if (look.isSet)
                m_spans.insert(key, {key, rows.constFirst(), rows.constLast(), static_cast<int>(rows.size())});
            else
                m_spans.remove(key);
            hints.append(look.hints);
        }
        std::sort(hints.begin(), hints.end(), byRow);
    }
    m_allStale = false;
    m_staleKeys.clear();
    askForFacts();
    return hints;
}

// Only the rows whose hint came, went or changed are told.
void ListSets::showHints(QList<NumberedParts::Hint> hints)
{
    const auto [first, last]
        = changedRows(m_hints.cbegin(), m_hints.cend(), hints.cbegin(), hints.cend(), &NumberedParts::Hint::index);
    m_hints = std::move(hints);
    if (last >= 0)
        Q_EMIT notesChanged(first, last);
}

// A move is two rows trading texts; more edits than that are looked at as
// they come.
void ListSets::noteReplaced(int row)
{
    if (m_otherEdits)
        return;
    for (const Replaced &replaced : std::as_const(m_replaced)) {
        if (replaced.row == row)
            return;
    }
    if (m_replaced.size() == 2)
        noteOtherEdit();
    else
        m_replaced.append({row, m_texts.at(row)});
}

void ListSets::noteOtherEdit()
{
    m_otherEdits = true;
    m_replaced.clear();
}

// The upper of two neighbouring rows whose texts traded places, when that
// is every edit since the hints were last found; -1 otherwise.
int ListSets::swappedRows() const
{
    if (m_otherEdits || m_replaced.size() != 2)
        return -1;
    const Replaced &one = m_replaced.constFirst();
    const Replaced &other = m_replaced.constLast();
    if (std::abs(one.row - other.row) != 1 || m_texts.at(one.row) != other.before
        || m_texts.at(other.row) != one.before)
        return -1;
    return std::min(one.row, other.row);
}

// The entries of `row` and of the row below traded places. The set of each
// keeps the order of its entries, unless both are of one set: then what is
// known of that set's order tells its hints, or false asks for a new look.
// A set whose first or last entry moved spans one row more or less.
bool ListSets::followSwap(int row)
{
    const size_t upperKey = m_parts.at(row).key;
    const size_t lowerKey = m_parts.at(row + 1).key;
    if (upperKey == lowerKey) {
        const auto known = m_setOrders.find(upperKey);
        return known != m_setOrders.end() && followSwapWithinSet(row, *known);
    }
    const auto moved = [this](size_t key, int from, int to) {
        const auto span = m_spans.find(key);
        if (span == m_spans.end())
            return;
        if (span->first == from)
            span->first = to;
        if (span->last == from)
            span->last = to;
    };
    moved(upperKey, row + 1, row);
    moved(lowerKey, row, row + 1);
    QList<NumberedParts::Hint> told = hintsOfPair(row);
    for (NumberedParts::Hint &hint : told)
        hint.index = hint.index == row ? row + 1 : row;
    setHintsOfPair(row, std::move(told));
    return true;
}

// The entry now in `row` and the one below, neighbours in their set, traded
// places. From natural order that leaves one larger token just above a
// smaller one, and the longest run in order leaves out the one above, as a
// look at the whole set finds. Trading a pair the wrong way round, the only
// one there is then, puts the set back in order. Moves of other sets'
// entries between them change neither.
bool ListSets::followSwapWithinSet(int row, SetOrder &order)
{
    if (!order.isSet)
        return true;
    const quint64 upper = m_parts.at(row).number;
    const quint64 lower = m_parts.at(row + 1).number;
    if (upper == lower) {
        // The tokens stand as they stood. Only which file is the first
        // part 0 may have changed, and with it what is told about it.
        return upper != 0;
    }
    QList<NumberedParts::Hint> told;
    if (!order.reversed && upper > lower) {
        told.append({row, NumberedParts::Hint::Kind::OutOfOrder});
        order.hidden.reset();
        for (NumberedParts::Hint hint : hintsOfPair(row)) {
            if (hint.index == row) {
                hint.index = row + 1;
                told.append(hint);
            } else {
                order.hidden = hint;
            }
        }
        order.reversed = true;
    } else if (order.reversed && upper < lower) {
        for (NumberedParts::Hint hint : hintsOfPair(row)) {
            // The one above carried the mark out of order.
            if (hint.index == row + 1) {
                hint.index = row;
                told.append(hint);
            }
        }
        if (order.hidden) {
            told.append(*order.hidden);
            told.last().index = row + 1;
        }
        order.reversed = false;
        order.hidden.reset();
    } else {
        return false;
    }
    setHintsOfPair(row, std::move(told));
    return true;
}

// A set's order is kept only where its hints follow from the order of its
// tokens alone: in natural order, with no small piece number 0 whose hint
// depends on the sizes of the pieces listed first; or no set at all.
void ListSets::rememberOrder(size_t key, const NumberedParts::SetLook &look)
{
    if (!look.isSet || (look.inOrder && !look.smallPartZero))
        m_setOrders.insert(key, {look.isSet, false, std::nullopt});
    else
        m_setOrders.remove(key);
}

QList<NumberedParts::Hint> ListSets::hintsOfPair(int row) const
{
    QList<NumberedParts::Hint> told;
    for (qsizetype i = firstHintFrom(m_hints, row); i < m_hints.size() && m_hints.at(i).index <= row + 1; ++i)
        told.append(m_hints.at(i));
    return told;
}

// Puts `told`, the hints for `row` and the row below, in place of theirs.
void ListSets::setHintsOfPair(int row, QList<NumberedParts::Hint> told)
{
    std::sort(told.begin(), told.end(), byRow);
    const qsizetype first = firstHintFrom(m_hints, row);
    qsizetype count = 0;
    while (first + count < m_hints.size() && m_hints.at(first + count).index <= row + 1)
        ++count;
    if (std::equal(told.cbegin(), told.cend(), m_hints.cbegin() + first, m_hints.cbegin() + first + count))
        return;
    m_hints.remove(first, count);
    for (qsizetype i = 0; i < told.size(); ++i)
        m_hints.insert(first + i, told.at(i));
    Q_EMIT notesChanged(row, row + 1);
}

const NumberedParts::Hint *ListSets::hintAt(int row) const
{
    for (const QList<NumberedParts::Hint> *hints : {&m_hints, &m_strangers}) {
        const qsizetype found = firstHintFrom(*hints, row);
        if (found < hints->size() && hints->at(found).index == row)
            return &hints->at(found);
    }
    return nullptr;
}

QString ListSets::sentenceAt(int row) const
{
    const QList<Note> notes = notesIn(row, row);
    return notes.isEmpty() ? QString() : notes.constFirst().sentence;
}

QList<ListSets::Note> ListSets::notesIn(int first, int last) const
{
    QList<Note> notes;
    qsizetype own = firstHintFrom(m_hints, first);
    qsizetype stranger = firstHintFrom(m_strangers, first);
    if (m_checks.isEmpty() && m_missingTold.isEmpty()) {
        const auto within = [last](const QList<NumberedParts::Hint> &hints, qsizetype at) {
            return at < hints.size() && hints.at(at).index <= last;
        };
        while (within(m_hints, own) || within(m_strangers, stranger)) {
            const bool ownFirst = within(m_hints, own)
                && (!within(m_strangers, stranger) || m_hints.at(own).index <= m_strangers.at(stranger).index);
            const NumberedParts::Hint &told = ownFirst ? m_hints.at(own++) : m_strangers.at(stranger++);
            // An entry's own set tells first.
            if (ownFirst && within(m_strangers, stranger) && m_strangers.at(stranger).index == told.index)
                ++stranger;
            notes.append({told.index, Mark::Warning, told.sentence()});
        }
        return notes;
    }
    // The hint of the entry at `row`, its own set's first; asked from the top down.
    const auto setHintAt = [&](int row) -> const NumberedParts::Hint * {
        for (; own < m_hints.size() && m_hints.at(own).index < row; ++own) { }
        for (; stranger < m_strangers.size() && m_strangers.at(stranger).index < row; ++stranger) { }
        if (own < m_hints.size() && m_hints.at(own).index == row)
            return &m_hints.at(own);
        if (stranger < m_strangers.size() && m_strangers.at(stranger).index == row)
            return &m_strangers.at(stranger);
        return nullptr;
    };
    for (int row = std::max(first, 0); row <= last && row < count(); ++row) {
        Note note {row, Mark::CheckPlanned, QString()};
        QStringList sentences;
        bool marked = false;
        const auto mark = [&](Mark of, const QString &sentence) {
            note.mark = marked ? std::max(note.mark, of) : of;
            marked = true;
            sentences.append(sentence);
        };
        if (const NumberedParts::Hint *told = setHintAt(row))
            mark(Mark::Warning, told->sentence());
        for (const QString &told : m_missingTold.value(m_texts.at(row)))
            mark(Mark::Warning, told);
        const auto check = m_checks.constFind(m_texts.at(row));
        if (check != m_checks.cend()) {
            const QString file = fileNameOf(check->checksumFile);
            switch (check->state) {
            case Check::State::Planned:
                mark(Mark::CheckPlanned, QStringLiteral("Sarà verificato con %1 (%2)").arg(file, check->algorithm));
                break;
            case Check::State::Passed:
                mark(Mark::CheckPassed, QStringLiteral("Verificato con %1 (%2)").arg(file, check->algorithm));
                break;
            case Check::State::Failed:
                mark(Mark::CheckFailed, QStringLiteral("Non corrisponde a %1 (%2)").arg(file, check->algorithm));
                break;
            }
        }
        if (marked) {
            note.sentence = sentences.join(u'\n');
            notes.append(note);
        }
    }
    return notes;
}

// The rows of the set the entry at `row` stands among (the innermost) when
// that is what it is told, or else of its own set, or else of the set it
// stands among, as putting that set in order leaves them: the index whose
// entry goes to each row from the set's first on. Empty when that would
// change nothing.
QList<int> ListSets::spanToOrderAt(int row)
{
    if (row < 0 || row >= m_parts.size())
        return {};
    refreshHints();
    const auto orderOfSetAt = [this](int member) {
        const size_t key = m_parts.at(member).key;
        if (key == 0)
            return QList<int>();
        const QList<int> set = NumberedParts::setOf(m_texts, rowsOfKey(key), member);
        QList<int> rows = NumberedParts::orderedSpan(m_texts, set);
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (rows.at(i) != set.constFirst() + i)
                return rows;
        }
        return QList<int>();
    };
    const NumberedParts::Span *around = nullptr;
    for (const NumberedParts::Span &span : std::as_const(m_spans)) {
        if (span.key != m_parts.at(row).key && span.first < row && row < span.last
            && (!around || span.first > around->first))
            around = &span;
    }
    const NumberedParts::Hint *told = hintAt(row);
    const bool among = around && told && told->kind == NumberedParts::Hint::Kind::AmongOtherSet;
    QList<int> rows = orderOfSetAt(among ? around->first : row);
    if (rows.isEmpty() && around && !among)
        rows = orderOfSetAt(around->first);
    return rows;
}

std::optional<ListSets::Order> ListSets::orderAt(int row)
{
    const QList<int> rows = spanToOrderAt(row);
    if (rows.isEmpty())
        return std::nullopt;
    Order order {*std::min_element(rows.cbegin(), rows.cend()), {}};
    order.texts.reserve(rows.size());
    for (const int from : rows)
        order.texts.append(m_texts.at(from));
    return order;
}
