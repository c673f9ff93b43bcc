#pragma once

#include <cstdint>
#include <optional>
#include <type_traits>
#include <vector>

#include <QString>

#include "DaoDatabase.h"
#include "StoredValue.h"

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
    // A float given to a double field stands for the decimal it was read from: it is stored as a float
    // field stores it, in the fewest digits that read back as the same float.
    CDaoField& operator=(float value) requires std::is_same_v<T, double>
    {
        return *this = ToStoredReal(value);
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
ZEPHYRIX_DAO_FIELD_TYPE(std::int64_t)
ZEPHYRIX_DAO_FIELD_TYPE(float)
ZEPHYRIX_DAO_FIELD_TYPE(double)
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

// The statements of one use of a recordset, each naming the recordset's fields in their order. The SELECT
// reads them as its columns, under their names, followed by the rowid when the use edits; its "?"
// parameters take Open's. AddNew's INSERT binds them as ?1 to ?n, and Edit's UPDATE the same way with the
// rowid as ?n+1. A use without an INSERT adds no records, one without an UPDATE edits none.
struct CDaoRecordsetSql {
    QString select;
    QString insert;
    QString update;

    bool operator==(const CDaoRecordsetSql&) const = default;
};

// Rows of a statement, read front to back. A dynaset adds and changes records with its use's statements; a
// snapshot is read-only. Failures raise CDaoException.
class CDaoRecordset {
public:
    enum { dbOpenDynaset = 2, dbOpenSnapshot = 4 };
    enum { dbAppendOnly = 8, dbSeeChanges = 512 };

    explicit CDaoRecordset(CDaoDatabase* database);
    virtual ~CDaoRecordset();
    CDaoRecordset(const CDaoRecordset&) = delete;
    CDaoRecordset& operator=(const CDaoRecordset&) = delete;

    // The class's own use, as a dynaset.
    void Open();
    // The rows of sql's SELECT with params; an append-only dynaset reads none. The statements are compiled
    // at the first open of a use and kept for the next, as the recorder opens its recordsets for every row
    // of a page: a recordset lives no longer than its connection stays open.
    void Open(
        int type, const CDaoRecordsetSql& sql, int options = 0, const std::vector<SqlValue>& params = {});
    void Close();
    bool IsOpen() const { return m_open; }

    bool IsBOF() const { return m_bof; }
    bool IsEOF() const { return m_eof; }
    void MoveNext();
    bool IsFieldNull(const CDaoFieldBase& field) const { return field.IsNull(); }
    // Makes the field of the record that AddNew or Edit opened NULL at Update.
    void SetFieldNull(CDaoFieldBase& field);

    void AddNew();
    void Edit();
    void Update();

protected:
    virtual const CDaoRecordsetSql& GetDefaultSQL() const = 0;
    virtual void DoFieldExchange(CDaoFieldExchange& fx) = 0;

private:
    enum class Mode { None, Add, Edit };

    CDaoStatement& Select();
    void CheckColumns(const CDaoStatement& select) const;
    void LoadRow();

    CDaoDatabase* m_database;
    CDaoFieldExchange m_fields;
    CDaoRecordsetSql m_sql; // the use whose statements are kept
    std::optional<CDaoStatement> m_select;
    std::optional<CDaoStatement> m_insert;
    std::optional<CDaoStatement> m_update;
    bool m_reading = false; // m_select is on its rows
    bool m_canAdd = false;
    bool m_canEdit = false;
    Mode m_mode = Mode::None;
    bool m_open = false;
    bool m_bof = true;
    bool m_eof = true;
};
