#pragma once
// Tokenizer and translator of the Jet SQL dialect into SQLite SQL.
// String literals, [bracketed] names and comments are never rewritten: the
// translation works on tokens, not on the text.
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace nerim::db::sql {

struct Token {
    enum Kind { Ident, Name, String, Number, Date, Op, LParen, RParen, Comma, Dot, Semicolon, Param };
    Kind kind;
    QString text;      // Ident: as written; Name: the bare name; String: the value; Date: day number text
    int param = 0;     // a literal lifted into a parameter: its number (rendered ?N)
    bool is(const char* word) const;   // case-insensitive keyword test (Ident only)
    bool op(const char* o) const { return kind == Op && text == QLatin1String(o); }
};

enum class Kind { Select, Insert, Update, Delete, CreateTable, CreateIndex, AlterTable, DropTable, DropIndex, Other, Empty };

std::vector<Token> tokenize(const QString& text);   // raises 3075 on an unterminated literal
QString render(const std::vector<Token>& toks, size_t from = 0, size_t to = size_t(-1));
QString quoteName(const QString& name);             // "name" for SQLite
QString quoteString(const QString& value);          // 'value'
Kind classify(const std::vector<Token>& toks);
bool isName(const Token& t);                        // Ident or Name
QString nameOf(const Token& t);

struct Translated {
    Kind kind = Kind::Other;
    QString sql;                 // for SQLite
    QStringList tables;          // names read after FROM / JOIN / INTO / UPDATE, in order
    std::vector<Token> tokens;   // the translated tokens
};

// Expands a saved query used as a table: returns the SQL to put in its place.
using QueryExpander = std::function<std::optional<QString>(const QString& name)>;

Translated translate(const QString& jetSql, const QueryExpander& expand = {});
// The same on tokens already read (jetSql is what error messages quote).
Translated translate(std::vector<Token> tokens, const QString& jetSql, const QueryExpander& expand = {});

// Literals of a statement that can become bound parameters without changing
// what it does: texts, and whole numbers within a Long, wherever the
// translation does not read them and SQLite does not name or count by them.
// Marks each with its number (Token::param, 1 up) and returns how many.
// Never lifted: the result list of a SELECT, at any depth (it names unnamed columns),
// ORDER BY / GROUP BY (ordinals), TOP / LIMIT / OFFSET counts, FORMAT's
// arguments (its day comparison reads them), decimals and #dates# (SQLite
// reads their text itself), a text after AS or IN without a list; nothing
// of a statement holding a "?" (SQLite numbers it among the parameters).
int liftLiterals(std::vector<Token>& toks);
// The statement's shape: its text with every lifted literal as a mark of
// its kind; statements of one shape translate alike.
QString shapeOf(const std::vector<Token>& toks);

// FORMAT(col,'DD/MM/YYYY') = FORMAT('<date>','DD/MM/YYYY') (either side) as a
// whole condition becomes a range on the column, which an index can serve:
// (col >= <day> AND col < <next day>), the bounds half a second early as
// FORMAT rounds to the second. Only where isDate(qualifier, column) says the
// column holds dates. Returns whether anything changed.
using DateColumnTest = std::function<bool(const QString& qualifier, const QString& column)>;
bool rewriteDayComparisons(std::vector<Token>& toks, const DateColumnTest& isDate);

// A text literal written by INSERT ... VALUES or UPDATE ... SET into a date
// column becomes its day number, read as Jet reads a date text (day first);
// a text that is no date raises 3464. columnsOf gives a table's columns in
// order with whether each holds dates, or nothing when they are not known
// (a link). Returns whether anything changed.
using ColumnsOf = std::function<std::vector<std::pair<QString, bool>>(const QString& table)>;
bool rewriteDateTexts(std::vector<Token>& toks, Kind kind, const ColumnsOf& columnsOf);

} // namespace nerim::db::sql
