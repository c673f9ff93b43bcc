/*
 * Reads a SELECT row by row into bound fields, and writes new or edited rows through INSERT and
 * UPDATE statements compiled when first needed. The order of the fields ties it together: field n,
 * from 0, is column n of the select and parameter n + 1 of a write, and an updatable select has
 * one more column that identifies the row. AddNew() or Edit() sets the mode, and Update() writes
 * by it and clears it. The select stays on its row meanwhile, as an update copies the untouched
 * values from there.
 */
#include "DaoRecordset.h"

#include <utility>

#include <sqlite3.h>

#include "DaoException.h"
#include "StoredValue.h"

namespace {
CDaoException NoCurrentRecord()
{
    return CDaoException(3021, QStringLiteral("No current record."));
}

CDaoException NotOpen()
{
    return CDaoException(3420, QStringLiteral("Object invalid or no longer set."));
}

CDaoException ReadOnly()
{
    return CDaoException(3027, QStringLiteral("Cannot update. Database or object is read-only."));
}

// Compiles on the first call and returns the same statement afterwards, until Open() is given
// other SQL and discards it.
CDaoStatement& Compiled(CDaoDatabase& db, std::optional<CDaoStatement>& statement, const QString& sql)
{
    if (!statement)
        statement.emplace(db.Prepare(sql, CDaoStatement::Use::Kept));
    return *statement;
}
} // namespace

template <> void CDaoField<std::int16_t>::Load(const CDaoStatement& statement, int column)
{
    m_value = static_cast<std::int16_t>(statement.ColumnInt(column));
}
template <> void CDaoField<std::int16_t>::Bind(CDaoStatement& statement, int index) const
{
    statement.BindInt(index, m_value);
}

template <> void CDaoField<std::int32_t>::Load(const CDaoStatement& statement, int column)
{
    m_value = static_cast<std::int32_t>(statement.ColumnInt(column));
}
template <> void CDaoField<std::int32_t>::Bind(CDaoStatement& statement, int index) const
{
    statement.BindInt(index, m_value);
}

template <> void CDaoField<std::int64_t>::Load(const CDaoStatement& statement, int column)
{
    m_value = statement.ColumnInt(column);
}
template <> void CDaoField<std::int64_t>::Bind(CDaoStatement& statement, int index) const
{
    statement.BindInt(index, m_value);
}

template <> void CDaoField<float>::Load(const CDaoStatement& statement, int column)
{
    m_value = static_cast<float>(statement.ColumnDouble(column));
}
template <> void CDaoField<float>::Bind(CDaoStatement& statement, int index) const
{
    statement.BindDouble(index, ToStoredReal(m_value));
}

template <> void CDaoField<double>::Load(const CDaoStatement& statement, int column)
{
    m_value = statement.ColumnDouble(column);
}
template <> void CDaoField<double>::Bind(CDaoStatement& statement, int index) const
{
    statement.BindDouble(index, m_value);
}

template <> void CDaoField<DateTime>::Load(const CDaoStatement& statement, int column)
{
    m_value = statement.ColumnDateTime(column);
}
template <> void CDaoField<DateTime>::Bind(CDaoStatement& statement, int index) const
{
    statement.BindDateTime(index, m_value);
}

template <> void CDaoField<QString>::Load(const CDaoStatement& statement, int column)
{
    m_value = statement.ColumnText(column);
}
template <> void CDaoField<QString>::Bind(CDaoStatement& statement, int index) const
{
    statement.BindText(index, m_value);
}

void CDaoFieldExchange::Field(const char* column, CDaoFieldBase& field)
{
    QString name = QString::fromLatin1(column);
    // "[Station]" is kept as "Station", the form that CheckColumns() compares with the names of
    // the select's columns.
    if (name.startsWith(u'[') && name.endsWith(u']'))
        name = name.mid(1, name.size() - 2);
    m_bindings.push_back({ name, &field });
}

CDaoRecordset::CDaoRecordset(CDaoDatabase* database)
    : m_database(database)
{ }

CDaoRecordset::~CDaoRecordset()
{
    Close();
}

void CDaoRecordset::Open()
{
    Open(dbOpenDynaset, GetDefaultSQL());
}

void CDaoRecordset::Open(
    int type, const CDaoRecordsetSql& sql, int options, const std::vector<SqlValue>& params)
{
    Close();
    if (!m_database || !m_database->IsOpen())
        throw NotOpen();
    // The bindings outlast Close(), so the fields are exchanged only once; a second exchange would
    // append them all again.
    if (m_fields.m_bindings.empty())
        DoFieldExchange(m_fields);
    // Reopening with the same SQL keeps the compiled statements, and only the parameters are bound
    // anew.
    if (sql != m_sql) {
        m_select.reset();
        m_insert.reset();
        m_update.reset();
        m_sql = sql;
    }

    m_canAdd = type != dbOpenSnapshot && !m_sql.insert.isEmpty();
    m_canEdit = type != dbOpenSnapshot && !m_sql.update.isEmpty();
    m_mode = Mode::None;
    m_bof = m_eof = true;
    // An append-only recordset never runs its select. Both end flags stay true, so MoveNext()
    // throws, while AddNew() works.
    if (m_canAdd && (options & dbAppendOnly)) {
        m_open = true;
        return;
    }

    CDaoStatement& select = Select();
    select.BindAll(params);
    // Set before the first step, so that Close() also resets a select whose step threw. m_open
    // follows only once the step has succeeded.
    m_reading = true;
    const bool hasRow = select.Step();
    m_open = true;
    if (hasRow) {
        m_bof = m_eof = false;
        LoadRow();
    }
}

CDaoStatement& CDaoRecordset::Select()
{
    if (!m_select) {
        // Held in a local until its columns are checked, so that a select that does not match is
        // not kept and the next Open() checks again.
        CDaoStatement select = m_database->Prepare(m_sql.select, CDaoStatement::Use::Kept);
        CheckColumns(select);
        m_select.emplace(std::move(select));
    }
    return *m_select;
}

void CDaoRecordset::CheckColumns(const CDaoStatement& select) const
{
    const int fields = int(m_fields.m_bindings.size());
    // With three fields and an update statement the select must have four columns. The fourth
    // identifies the row, and its name is not compared.
    bool same = select.ColumnCount() == fields + (m_sql.update.isEmpty() ? 0 : 1);
    for (int f = 0; same && f < fields; ++f)
        same = select.ColumnName(f).compare(m_fields.m_bindings[f].column, Qt::CaseInsensitive) == 0;
    if (!same)
        throw CDaoException(SQLITE_MISUSE,
            QStringLiteral("The statement does not read the recordset's fields in their order: %1")
                .arg(m_sql.select));
}

void CDaoRecordset::Close()
{
    // m_reading is set only after Select() has filled m_select, so there is a statement to reset.
    // It stays compiled for the next Open().
    if (m_reading)
        m_select->Reset();
    m_reading = false;
    m_open = false;
    m_mode = Mode::None;
    m_bof = m_eof = true;
}

void CDaoRecordset::MoveNext()
{
    if (!m_open || m_eof)
        throw NoCurrentRecord();
    m_mode = Mode::None;
    // Both end flags are true for an empty result; stepping past the last row leaves only m_eof
    // set.
    m_bof = false;
    if (m_reading && m_select->Step())
        LoadRow();
    else
        m_eof = true;
}

void CDaoRecordset::LoadRow()
{
    for (size_t f = 0; f < m_fields.m_bindings.size(); ++f) {
        CDaoFieldBase& field = *m_fields.m_bindings[f].field;
        const int column = int(f);
        field.m_dirty = false;
        field.m_null = m_select->ColumnIsNull(column);
        if (field.m_null)
            field.Clear();
        else
            field.Load(*m_select, column);
    }
}

void CDaoRecordset::AddNew()
{
    if (!m_open)
        throw NotOpen();
    if (!m_canAdd)
        throw ReadOnly();
    // Every field starts as null and not dirty, so one that is still not dirty at Update() goes in
    // as NULL.
    for (const auto& binding : m_fields.m_bindings) {
        binding.field->m_null = true;
        binding.field->m_dirty = false;
        binding.field->Clear();
    }
    m_mode = Mode::Add;
}

void CDaoRecordset::Edit()
{
    if (!m_open)
        throw NotOpen();
    if (!m_canEdit)
        throw ReadOnly();
    if (m_bof || m_eof)
        throw NoCurrentRecord();
    // The loaded values stay and only the marks go, so that Update() can tell what was set after
    // this call.
    for (const auto& binding : m_fields.m_bindings)
        binding.field->m_dirty = false;
    m_mode = Mode::Edit;
}

// Null and dirty together make Update() bind NULL, in an edit as in an add.
void CDaoRecordset::SetFieldNull(CDaoFieldBase& field)
{
    field.m_null = true;
    field.m_dirty = true;
    field.Clear();
}

void CDaoRecordset::Update()
{
    if (m_mode == Mode::None)
        throw CDaoException(3020, QStringLiteral("Update or CancelUpdate without AddNew or Edit."));

    const bool adding = m_mode == Mode::Add;
    // A new row is written even when no field was set; an edit without a dirty field runs no
    // statement.
    bool changed = adding;
    for (const auto& binding : m_fields.m_bindings)
        changed = changed || binding.field->m_dirty;
    if (changed) {
        CDaoStatement& write = adding ? Compiled(*m_database, m_insert, m_sql.insert)
                                      : Compiled(*m_database, m_update, m_sql.update);
        const int fields = int(m_fields.m_bindings.size());
        // Example: an edit of three fields with only the second set binds parameter 2 from the
        // field, 1 and 3 from the select's columns 0 and 2, and then 4 from column 3, which picks
        // the row.
        for (int f = 0; f < fields; ++f) {
            const CDaoFieldBase& field = *m_fields.m_bindings[size_t(f)].field;
            if (field.m_dirty && !field.m_null)
                field.Bind(write, f + 1);
            else if (field.m_dirty || adding)
                write.BindNull(f + 1);
            else // a field that Edit left unset keeps the value stored, exactly as it is
                write.BindColumn(f + 1, *m_select, f);
        }
        if (!adding)
            write.BindColumn(fields + 1, *m_select, fields);
        try {
            write.Execute();
        } catch (const CDaoException&) {
            // The kept statement is reset for its next use. The mode and the dirty marks stay as
            // they were, so the caller can change a field and call Update() again.
            write.Reset();
            throw;
        }
        write.Reset();
    }
    // The fields keep the values just written. After an add the select still stands where it was,
    // and the next MoveNext() goes on from there.
    for (const auto& binding : m_fields.m_bindings)
        binding.field->m_dirty = false;
    m_mode = Mode::None;
}
