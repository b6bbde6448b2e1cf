// The one table of error numbers the engine raises, with Jet's English texts.
// "|" marks the places filled in from the arguments, in order.
#include "engine.h"
#include "internal.h"

#include <map>

namespace nerim::db {

namespace {
// Returns one map that is built on the first call and reused afterwards. Because it is a std::map,
// lookups are by number and iteration runs in ascending order, even though the literal below lists
// some entries out of order (3058 comes after 3289).
const std::map<long, const char*>& table()
{
    // A function-local static is initialised exactly once, even when the first calls come from
    // several threads, so every caller shares this single instance.
    static const std::map<long, const char*> t = {
        {5, "Invalid procedure call or argument"},
        {6, "Overflow"},
        {3001, "Invalid argument."},
        {3008, "The table '|' is already opened exclusively by another user, or it is already open through the user interface and cannot be manipulated programmatically."},
        {3010, "Table '|' already exists."},
        {3011, "The Microsoft Jet database engine could not find the object '|'. Make sure the object exists and that you spell its name and the path name correctly."},
        {3012, "Object '|' already exists."},
        {3019, "Operation invalid without a current index."},
        {3020, "Update or CancelUpdate without AddNew or Edit."},
        {3021, "No current record."},
        {3022, "The changes you requested to the table were not successful because they would create duplicate values in the index, primary key, or relationship. Change the data in the field or fields that contain duplicate data, remove the index, or redefine the index to permit duplicate entries and try again."},
        {3024, "Could not find file '|'."},
        {3026, "Not enough space on disk."},
        {3027, "Cannot update. Database or object is read-only."},
        {3031, "Not a valid password."},
        {3034, "You tried to commit or rollback a transaction without first beginning a transaction."},
        {3043, "Disk or network error."},
        {3044, "'|' isn't a valid path. Make sure that the path name is spelled correctly and that you are connected to the server on which the file resides."},
        {3045, "Could not use '|'; file already in use."},
        {3049, "Cannot open database '|'. It may not be a database that your application recognizes, or the file may be corrupt."},
        {3051, "The Microsoft Jet database engine cannot open the file '|'. It is already opened exclusively by another user, or you need permission to view its data."},
        {3057, "Operation not supported on linked tables."},
        {3079, "The specified field '|' could refer to more than one table listed in the FROM clause of your SQL statement."},
        {3125, "'|' isn't a valid name. Make sure that it does not include invalid characters or punctuation and that it is not too long."},
        {3167, "Record is deleted."},
        {3170, "Could not find installable ISAM."},
        {3197, "The Microsoft Jet database engine stopped the process because you and another user are attempting to change the same data at the same time."},
        {3204, "Database already exists."},
        {3264, "No field defined--cannot append TableDef or Index."},
        {3289, "Syntax error in CONSTRAINT clause."},
        {3058, "Index or primary key cannot contain a Null value."},
        {3061, "Too few parameters. Expected |."},
        {3065, "Cannot execute a select query."},
        {3075, "Syntax error (missing operator) in query expression '|'."},
        {3078, "The Microsoft Jet database engine cannot find the input table or query '|'. Make sure it exists and that its name is spelled correctly."},
        {3085, "Undefined function '|' in expression."},
        {3129, "Invalid SQL statement; expected 'DELETE', 'INSERT', 'PROCEDURE', 'SELECT', or 'UPDATE'."},
        {3134, "Syntax error in INSERT INTO statement."},
        {3142, "Characters found after end of SQL statement."},
        {3144, "Syntax error in UPDATE statement."},
        {3146, "ODBC--call failed."},
        {3151, "ODBC--connection to '|' failed."},
        {3159, "Not a valid bookmark."},
        {3163, "The field is too small to accept the amount of data you attempted to add. Try inserting or pasting less data."},
        {3164, "Field cannot be updated."},
        {3191, "Cannot define field more than once."},
        {3211, "The database engine couldn't lock table '|' because it's already in use by another person or process."},
        {3218, "Could not update; currently locked."},
        {3219, "Invalid operation."},
        {3251, "Operation is not supported for this type of object."},
        {3259, "Invalid field data type."},
        {3260, "Could not update; currently locked by user '|' on machine '|'."},
        {3262, "Couldn't lock table '|'; currently in use by user '|' on machine '|'."},
        {3265, "Item not found in this collection."},
        {3280, "Can't delete a field that is part of an index or is needed by the system."},
        {3283, "Primary key already exists."},
        {3284, "Index already exists."},
        {3290, "Syntax error in CREATE TABLE statement."},
        {3292, "Syntax error in field definition."},
        {3293, "Syntax error in ALTER TABLE statement."},
        {3295, "Syntax error in DROP TABLE or DROP INDEX."},
        {3305, "Invalid connection string in pass-through query."},
        {3314, "The field '|' cannot contain a Null value because the Required property for this field is set to True. Enter a value in this field."},
        {3317, "One or more values are prohibited by the validation rule set for '|'. Enter a value that the expression for this field can accept."},
        {3325, "Pass-through query with ReturnsRecords property set to True did not return any records."},
        {3343, "Unrecognized database format '|'."},
        {3356, "You attempted to open a database that is already opened exclusively by user '|' on machine '|'. Try again when the database is available."},
        {3367, "Cannot append. An object with that name already exists in the collection."},
        {3371, "Cannot find table or constraint."},
        {3372, "No such index '|' on table '|'."},
        {3375, "Table '|' already has an index named '|'."},
        {3376, "Table '|' does not exist."},
        {3380, "Field '|' already exists in table '|'."},
        {3381, "There is no field named '|' in table '|'."},
        {3420, "Object invalid or no longer set."},
        {3421, "Data type conversion error."},
        {3464, "Data type mismatch in criteria expression."},
        {3621, "Can't change password on a shared open database."},
    };
    // The reference stays valid until the program ends, because it points at the static and not at
    // a temporary.
    return t;
}
} // namespace

// Looks up the template text for a number and fills each '|' with the next string from args, left
// to right. For example, 3372 with {"idx", "T"} gives "No such index 'idx' on table 'T'.". With
// only {"idx"} it gives "...on table ''.". Arguments beyond the last placeholder are ignored.
QString errorDescription(long number, const QStringList& args)
{
    auto it = table().find(number);
    // A number with no entry does not fail. It yields a generic text that carries the number, so
    // 42 becomes "Reserved error (42); there is no message for this error.".
    if (it == table().end())
        return QStringLiteral("Reserved error (%1); there is no message for this error.").arg(number);
    // The table holds narrow literals, so they are decoded as UTF-8 before the text is assembled.
    QString tmpl = QString::fromUtf8(it->second);
    QString out;
    // Counts the placeholders seen so far. It advances on every '|', whether or not an argument
    // was available for it.
    int a = 0;
    for (QChar c : tmpl) {
        if (c == QLatin1Char('|')) {
            // A placeholder with no matching argument adds nothing, which leaves the surrounding
            // quotes empty.
            out += a < args.size() ? args[a] : QString();
            ++a;
        } else {
            out += c;
        }
    }
    return out;
}

// Copies every entry into a vector of number and text pairs. Since std::map iterates in key order,
// the result is sorted by number ascending, starting at 5.
std::vector<std::pair<long, QString>> errorTable()
{
    std::vector<std::pair<long, QString>> v;
    for (auto& [n, t] : table())
        v.emplace_back(n, QString::fromUtf8(t));
    return v;
}

// Keeps the supplied list of entries. After construction the list is never empty.
EngineError::EngineError(long numero, const QString& descricao, std::vector<ErrorEntry> list)
    : ErroNumerado(numero, descricao), list_(std::move(list))
{
    // With no entries given, one entry is added that repeats this error's number and description,
    // with "DAO.Database" as the third field. raise always takes this path.
    if (list_.empty())
        list_.push_back({numero, descricao, QStringLiteral("DAO.Database")});
}

// Never returns. The message is built with errorDescription, so unknown numbers still throw,
// carrying the generic reserved-error text.
[[noreturn]] void raise(long number, const QStringList& args)
{
    throw EngineError(number, errorDescription(number, args));
}

} // namespace nerim::db
