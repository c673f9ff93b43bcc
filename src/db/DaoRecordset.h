#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include <QString>

#include "DaoDatabase.h"

class CDaoRecordset;

// A bound column of a recordset. Assigning a value marks the field as set; Update writes only the fields
// that were set, so that an unset field of a new record is NULL and one of an edited record keeps its value.
class CDaoFieldBase {
public:
    virtual ~CDaoFieldBase() = default;

    bool IsNull() const { return m_null; }

protected:
    friend class CDaoRecordset;
    virtual void Clear() = 0;
    virtual void Load(const CDaoStatement& statement, int column) = 0;
    virtual void Bind(CDaoStatement& statement, int index) const = 0;

    bool m_null = true;
    bool m_dirty = false;
};

template <class T> class CDaoField final : public CDaoFieldBase {
public:
    explicit CDaoField(T initial = T())
        : m_value(initial)
        , m_initial(initial)
    { }
    CDaoField(const CDaoField&) = delete;
    CDaoField& operator=(const CDaoField&) = delete;

    CDaoField& operator=(const T& value)
    {
        m_value = value;
        m_null = false;
        m_dirty = true;
        return *this;
    }
    operator const T&() const { return m_value; }
    const T& Value() const { return m_value; }

private:
    void Clear() override { m_value = m_initial; }
    void Load(const CDaoStatement& statement, int column) override;
    void Bind(CDaoStatement& statement, int index) const override;

    T m_value;
    T m_initial;
};

// The column types of the recordsets, defined with the recordset.
#define ZEPHYRIX_DAO_FIELD_TYPE(T)                                                                           \
    template <> void CDaoField<T>::Load(const CDaoStatement& statement, int column);                         \
    template <> void CDaoField<T>::Bind(CDaoStatement& statement, int index) const;
ZEPHYRIX_DAO_FIELD_TYPE(std::int16_t)
ZEPHYRIX_DAO_FIELD_TYPE(std::int32_t)
ZEPHYRIX_DAO_FIELD_TYPE(float)
ZEPHYRIX_DAO_FIELD_TYPE(DateTime)
ZEPHYRIX_DAO_FIELD_TYPE(QString)
#undef ZEPHYRIX_DAO_FIELD_TYPE

// Collects the bound columns of a recordset, in order.
class CDaoFieldExchange {
public:
    void Field(const char* column, CDaoFieldBase& field);

private:
    friend class CDaoRecordset;
    struct Binding {
        QString column;
        CDaoFieldBase* field;
    };
    std::vector<Binding> m_bindings;
};

// Rows of a table or a statement, read front to back. A dynaset on a table, or on "SELECT * FROM table ...",
// can add and change records; a snapshot is read-only. Failures raise CDaoException.
class CDaoRecordset {
public:
    enum { dbOpenDynaset = 2, dbOpenSnapshot = 4 };
    enum { dbAppendOnly = 8, dbSeeChanges = 512 };

    explicit CDaoRecordset(CDaoDatabase* database);
    virtual ~CDaoRecordset();
    CDaoRecordset(const CDaoRecordset&) = delete;
    CDaoRecordset& operator=(const CDaoRecordset&) = delete;

    // source: empty for the default table, a table name (bare or in brackets), or a SELECT statement whose
    // "?" parameters take params in order. An append-only dynaset reads no rows.
    void Open(int type = dbOpenDynaset, const QString& source = QString(), int options = 0,
        const std::vector<SqlValue>& params = {});
    void Close();
    bool IsOpen() const { return m_open; }

    bool IsBOF() const { return m_bof; }
    bool IsEOF() const { return m_eof; }
    void MoveNext();
    bool IsFieldNull(const CDaoFieldBase& field) const { return field.IsNull(); }

    void AddNew();
    void Edit();
    void Update();

protected:
    virtual QString GetDefaultSQL() const = 0;
    virtual void DoFieldExchange(CDaoFieldExchange& fx) = 0;

private:
    enum class Mode { None, Add, Edit };

    // How an open on one source reads its rows.
    struct OpenPlan {
        int type = -1;
        QString source;
        QString table; // the table that AddNew and Edit write, empty when read-only
        QString selectSql;
        int rowidColumn = -1;
        std::vector<int> columnOfField; // result column of each field, -1 when the result lacks it
        bool mapped = false;
        std::optional<CDaoStatement> select; // kept between opens
    };
    struct WriteStatement {
        QString sql;
        std::optional<CDaoStatement> statement;
    };

    OpenPlan MakePlan(int type, const QString& source) const;
    void MapColumns();
    void LoadRow();
    void RequireUpdatable() const;
    WriteStatement& WriteStatementFor(std::uint32_t dirtyMask);

    CDaoDatabase* m_database;
    CDaoFieldExchange m_fields;
    OpenPlan m_plan;
    CDaoStatement* m_select = nullptr; // the plan's statement while open
    std::int64_t m_rowid = 0;
    QString m_table; // as in the plan of the open recordset
    // The INSERT and UPDATE statements by mode and set fields, kept across opens on the same table.
    std::unordered_map<std::uint32_t, WriteStatement> m_writeStatements;
    QString m_writeTable;
    Mode m_mode = Mode::None;
    bool m_open = false;
    bool m_bof = true;
    bool m_eof = true;
};
