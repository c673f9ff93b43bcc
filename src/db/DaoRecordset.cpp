#include "DaoRecordset.h"

#include <QRegularExpression>
#include <QStringList>

#include "DaoException.h"
#include "StoredValue.h"

namespace {
// Identifiers come from the program's own recordset classes, never from outside; quoting keeps them names.
QString Quoted(const QString& name)
{
    return u'"' + name + u'"';
}

CDaoException NoCurrentRecord()
{
    return CDaoException(3021, QStringLiteral("No current record."));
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

template <> void CDaoField<float>::Load(const CDaoStatement& statement, int column)
{
    m_value = static_cast<float>(statement.ColumnDouble(column));
}
template <> void CDaoField<float>::Bind(CDaoStatement& statement, int index) const
{
    statement.BindDouble(index, ToStoredReal(m_value));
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

void CDaoRecordset::Open(int type, const QString& source, int options, const std::vector<SqlValue>& params)
{
    Close();
    if (!m_database || !m_database->IsOpen())
        throw CDaoException(3420, QStringLiteral("Object invalid or no longer set."));
    if (m_fields.m_bindings.empty())
        DoFieldExchange(m_fields);
    // The recorder opens the same recordsets for every row of a page; their statement is worked out once.
    if (m_plan.type != type || m_plan.source != source)
        m_plan = MakePlan(type, source);

    m_table = m_plan.table;
    m_mode = Mode::None;
    m_bof = m_eof = true;
    if (!m_table.isEmpty() && (options & dbAppendOnly)) {
        m_open = true;
        return;
    }

    if (!m_plan.select)
        m_plan.select = m_database->Prepare(m_plan.selectSql);
    m_select = &*m_plan.select;
    m_select->Reset();
    m_select->BindAll(params);
    if (!m_plan.mapped)
        MapColumns();
    const bool hasRow = m_select->Step();
    m_open = true;
    if (hasRow) {
        m_bof = m_eof = false;
        LoadRow();
    }
}

CDaoRecordset::OpenPlan CDaoRecordset::MakePlan(int type, const QString& source) const
{
    static const QRegularExpression tableName(QStringLiteral("^\\s*\\[?([A-Za-z_][A-Za-z0-9_]*)\\]?\\s*$"));
    static const QRegularExpression selectAll(
        QStringLiteral("^\\s*select\\s+\\*\\s+from\\s+\\[?([A-Za-z_][A-Za-z0-9_]*)\\]?(\\s.*)?$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);

    OpenPlan plan;
    plan.type = type;
    plan.source = source;
    const QString text = source.isEmpty() ? GetDefaultSQL() : source;
    QString table;
    QString tail;
    if (const QRegularExpressionMatch m = tableName.match(text); m.hasMatch()) {
        table = m.captured(1);
    } else if (const QRegularExpressionMatch m = selectAll.match(text);
               m.hasMatch() && type != dbOpenSnapshot) {
        table = m.captured(1);
        tail = m.captured(2);
    }
    plan.table = type == dbOpenSnapshot ? QString() : table;
    plan.selectSql = text;
    if (!table.isEmpty()) {
        QStringList columns { QStringLiteral("rowid") };
        for (const auto& binding : m_fields.m_bindings)
            columns << Quoted(binding.column);
        plan.selectSql = QStringLiteral("SELECT %1 FROM %2%3")
                             .arg(columns.join(QStringLiteral(", ")), Quoted(table), tail);
        plan.rowidColumn = 0;
    }
    return plan;
}

void CDaoRecordset::MapColumns()
{
    m_plan.columnOfField.assign(m_fields.m_bindings.size(), -1);
    for (int column = m_plan.rowidColumn + 1; column < m_select->ColumnCount(); ++column) {
        const QString name = m_select->ColumnName(column);
        for (size_t f = 0; f < m_fields.m_bindings.size(); ++f) {
            if (m_plan.columnOfField[f] < 0
                && name.compare(m_fields.m_bindings[f].column, Qt::CaseInsensitive) == 0) {
                m_plan.columnOfField[f] = column;
                break;
            }
        }
    }
    m_plan.mapped = true;
}

void CDaoRecordset::Close()
{
    if (m_select)
        m_select->Reset();
    m_select = nullptr;
    m_open = false;
    m_mode = Mode::None;
    m_bof = m_eof = true;
}

void CDaoRecordset::MoveNext()
{
    if (!m_open || m_eof)
        throw NoCurrentRecord();
    m_mode = Mode::None;
    m_bof = false;
    if (m_select && m_select->Step())
        LoadRow();
    else
        m_eof = true;
}

void CDaoRecordset::LoadRow()
{
    for (size_t f = 0; f < m_fields.m_bindings.size(); ++f) {
        CDaoFieldBase& field = *m_fields.m_bindings[f].field;
        const int column = m_plan.columnOfField[f];
        field.m_dirty = false;
        field.m_null = column < 0 || m_select->ColumnIsNull(column);
        if (field.m_null)
            field.Clear();
        else
            field.Load(*m_select, column);
    }
    m_rowid = m_plan.rowidColumn >= 0 ? m_select->ColumnInt(m_plan.rowidColumn) : 0;
}

void CDaoRecordset::RequireUpdatable() const
{
    if (!m_open)
        throw CDaoException(3420, QStringLiteral("Object invalid or no longer set."));
    if (m_table.isEmpty())
        throw CDaoException(3027, QStringLiteral("Cannot update. Database or object is read-only."));
}

void CDaoRecordset::AddNew()
{
    RequireUpdatable();
    for (const auto& binding : m_fields.m_bindings) {
        binding.field->m_null = true;
        binding.field->m_dirty = false;
        binding.field->Clear();
    }
    m_mode = Mode::Add;
}

void CDaoRecordset::Edit()
{
    RequireUpdatable();
    if (m_bof || m_eof)
        throw NoCurrentRecord();
    for (const auto& binding : m_fields.m_bindings)
        binding.field->m_dirty = false;
    m_mode = Mode::Edit;
}

void CDaoRecordset::Update()
{
    if (m_mode == Mode::None)
        throw CDaoException(3020, QStringLiteral("Update or CancelUpdate without AddNew or Edit."));

    std::uint32_t mask = 0;
    for (size_t f = 0; f < m_fields.m_bindings.size(); ++f) {
        if (m_fields.m_bindings[f].field->m_dirty)
            mask |= 1u << f;
    }

    if (m_mode == Mode::Add || mask != 0) {
        WriteStatement& write = WriteStatementFor(mask);
        if (!write.statement)
            write.statement = m_database->Prepare(write.sql);
        CDaoStatement* statement = &*write.statement;
        int index = 1;
        for (const auto& binding : m_fields.m_bindings) {
            const CDaoFieldBase* field = binding.field;
            if (!field->m_dirty)
                continue;
            if (field->m_null)
                statement->BindNull(index++);
            else
                field->Bind(*statement, index++);
        }
        if (m_mode == Mode::Edit)
            statement->BindInt(index, m_rowid);
        try {
            statement->Step();
        } catch (const CDaoException&) {
            statement->Reset();
            throw;
        }
        statement->Reset();
    }
    for (const auto& binding : m_fields.m_bindings)
        binding.field->m_dirty = false;
    m_mode = Mode::None;
}

CDaoRecordset::WriteStatement& CDaoRecordset::WriteStatementFor(std::uint32_t dirtyMask)
{
    if (m_writeTable != m_table) {
        m_writeStatements.clear();
        m_writeTable = m_table;
    }
    const std::uint32_t key = dirtyMask | (m_mode == Mode::Edit ? 1u << 31 : 0u);
    WriteStatement& write = m_writeStatements[key];
    if (!write.sql.isEmpty())
        return write;
    QString& sql = write.sql;

    QStringList columns;
    for (size_t f = 0; f < m_fields.m_bindings.size(); ++f) {
        if (dirtyMask & (1u << f))
            columns << Quoted(m_fields.m_bindings[f].column);
    }
    if (m_mode == Mode::Edit) {
        sql = QStringLiteral("UPDATE %1 SET %2 = ? WHERE rowid = ?")
                  .arg(Quoted(m_table), columns.join(QStringLiteral(" = ?, ")));
    } else if (columns.isEmpty()) {
        sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(Quoted(m_table));
    } else {
        sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(Quoted(m_table), columns.join(QStringLiteral(", ")),
                      QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
    }
    return write;
}
