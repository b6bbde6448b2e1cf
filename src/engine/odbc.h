#pragma once
// A connection to an ODBC data source through unixODBC. A failing call raises
// 3146 with the server's diagnostics first in the error list.
#include "engine_impl.h"

namespace nerim::db {

struct OdbcColumn {
    QString name;
    DataType type = DataType::Text;
    long size = 0;
    short sqlType = 0;
    short scale = 0;
};

struct OdbcIndex {
    QString name;
    bool unique = false;
    bool primary = false;
    QStringList fields;     // "-Name" = descending
};

struct OdbcResult {
    std::vector<OdbcColumn> cols;
    std::vector<std::vector<Value>> rows;
    long rowCount = -1;
};

class OdbcConnection {
public:
    // connect: the connect string without its "ODBC;" prefix
    OdbcConnection(const QString& connect, EngineCore* core);
    ~OdbcConnection();
    OdbcConnection(const OdbcConnection&) = delete;
    OdbcConnection& operator=(const OdbcConnection&) = delete;

    OdbcResult run(const QString& sql, const std::vector<Value>& params, int timeoutSeconds, bool fetch);
    std::vector<OdbcColumn> columns(const QString& table);     // 3011 when the table is not there
    QStringList primaryKey(const QString& table, QString* name = nullptr);
    // The table's indexes (SQLStatistics); the primary key's is marked.
    std::vector<OdbcIndex> indexes(const QString& table);
    QString quote(const QString& name) const;
    const QString& connectString() const { return connect_; }

private:
    QString connect_;
    EngineCore* core_;
    void* env_ = nullptr;
    void* dbc_ = nullptr;
    QString quote_ = QStringLiteral("\"");
};

} // namespace nerim::db
