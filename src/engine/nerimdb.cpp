// nerimdb: the engine from the command line, for installers, the demo and tests.
#include "engine.h"
#include "sqltext.h"

#include "common/senhas.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <termios.h>
#include <unistd.h>

using namespace nerim::db;

namespace {

// Writes the UTF-8 bytes of s, then a newline, to stdout through C stdio. The help and version
// text also go out through C stdio, so all standard output shares one buffer and keeps its order.
// fwrite with an explicit byte count writes every byte, including any NUL.
void out(const QString& s)
{
    QByteArray b = s.toUtf8();
    std::fwrite(b.constData(), 1, size_t(b.size()), stdout);
    std::fputc('\n', stdout);
}

// Same as out but to stderr and without adding a line end: every caller ends its own message with
// '\n'.
void err(const QString& s)
{
    QByteArray b = s.toUtf8();
    std::fwrite(b.constData(), 1, size_t(b.size()), stderr);
}

// Exit status: 0 done, 1 the engine reported an error, 2 wrong call.
constexpr int kErroBanco = 1;
// Returned by chamadaErrada for every rejected call. kErroBanco is returned by failed for every
// EngineError caught in main.
constexpr int kChamadaErrada = 2;

// The options, each with the commands it applies to (empty: all).
struct Opcao {
    // The first name is the one main passes to isSet when checking whether an option applies. The
    // last name is the one shown in that error message. Help lists them all, so ("h","help") shows
    // as "-h, --help".
    QStringList nomes;
    QString valor; // empty: a switch
    QString descricao;
    // The commands that accept this option; aplica treats an empty list as every command.
    QStringList comandos;
};

// The commands that read the database password from kSenhaBanco, so --pwd and --pwd-file apply to
// them; password is left out because it takes --old and --new instead.
const QStringList kComAbertura = {QStringLiteral("sql"), QStringLiteral("tables"), QStringLiteral("link"),
                                  QStringLiteral("unlink"), QStringLiteral("create")};

// Built once on first call as a function-local static and returned by reference. Its order is the
// order main registers options with the parser, checks them against the command, and lists them in
// command help.
const std::vector<Opcao>& opcoes()
{
    static const std::vector<Opcao> o = {
        {{QStringLiteral("pwd-file")}, QStringLiteral("ARQUIVO"),
         QStringLiteral("lê a senha do banco da primeira linha de ARQUIVO (\"-\": a entrada padrão)"), kComAbertura},
        {{QStringLiteral("pwd")}, QStringLiteral("SENHA"),
         QStringLiteral("a senha do banco (fica visível no ps: prefira --pwd-file ou NERIMDB_PWD)"), kComAbertura},
        {{QStringLiteral("connect")}, QStringLiteral("\"ODBC;...\""), QStringLiteral("a conexão ODBC da tabela vinculada"),
         {QStringLiteral("link")}},
        {{QStringLiteral("source")}, QStringLiteral("NOME"),
         QStringLiteral("o nome da tabela na fonte ODBC (padrão: TABELA)"), {QStringLiteral("link")}},
        {{QStringLiteral("old-file")}, QStringLiteral("ARQUIVO"),
         QStringLiteral("lê a senha atual da primeira linha de ARQUIVO (\"-\": a entrada padrão)"),
         {QStringLiteral("password")}},
        {{QStringLiteral("old")}, QStringLiteral("SENHA"),
         QStringLiteral("a senha atual, vazia se não houver (visível no ps: prefira --old-file ou NERIMDB_OLD_PWD)"),
         {QStringLiteral("password")}},
        {{QStringLiteral("new-file")}, QStringLiteral("ARQUIVO"),
         QStringLiteral("lê a nova senha da primeira linha de ARQUIVO (\"-\": a entrada padrão)"),
         {QStringLiteral("password")}},
        {{QStringLiteral("new")}, QStringLiteral("SENHA"),
         QStringLiteral("a nova senha, vazia para nenhuma (visível no ps: prefira --new-file ou NERIMDB_NEW_PWD)"),
         {QStringLiteral("password")}},
        {{QStringLiteral("trace")}, QString(),
         QStringLiteral("mostra na saída de erro cada texto enviado ao SQLite e às fontes ODBC (sem senhas)"), {}},
        {{QStringLiteral("h"), QStringLiteral("help")}, QString(), QStringLiteral("mostra esta ajuda"), {}},
        {{QStringLiteral("version")}, QString(), QStringLiteral("mostra a versão"), {}},
    };
    return o;
}

// One subcommand. The count of argumentos must match the positional arguments after the command
// name exactly, as main checks.
struct Comando {
    QString nome;
    QStringList argumentos; // after the command, the file first
    QString resumo;
    QString texto;
};

// Built once and shared by reference; its order is the order of the command list in the general
// help.
const std::vector<Comando>& comandos()
{
    static const std::vector<Comando> c = {
        {QStringLiteral("sql"), {QStringLiteral("ARQUIVO"), QStringLiteral("\"SQL\"")},
         QStringLiteral("executa um comando; uma consulta imprime as linhas"),
         QStringLiteral("Executa um comando SQL. Uma consulta (SELECT sem INTO) imprime um cabeçalho\n"
                        "com os nomes dos campos e uma linha por registro, separados por tab (números\n"
                        "com ponto, sim/não como -1/0, datas dd/mm/aaaa hh:mm:ss). Nos nomes e valores,\n"
                        "tab, quebra de linha e retorno saem como \\t \\n \\r, outros caracteres de\n"
                        "controle como \\xHH e a barra invertida dobrada; nulo sai NULL e o texto NULL\n"
                        "sai \\NULL. Outro comando imprime \"registros afetados: N\".\n")},
        {QStringLiteral("tables"), {QStringLiteral("ARQUIVO")},
         QStringLiteral("lista as tabelas, com a conexão das vinculadas"),
         QStringLiteral("Lista as tabelas, uma por linha, com a conexão ODBC das vinculadas depois de\n"
                        "um tab (vazia numa tabela local). A senha de uma conexão nunca é mostrada.\n")},
        {QStringLiteral("link"), {QStringLiteral("ARQUIVO"), QStringLiteral("TABELA")},
         QStringLiteral("vincula TABELA a uma tabela de uma fonte ODBC"),
         QStringLiteral("Vincula TABELA à tabela NOME (padrão: TABELA) da fonte ODBC dada em --connect,\n"
                        "que é obrigatória.\n")},
        {QStringLiteral("unlink"), {QStringLiteral("ARQUIVO"), QStringLiteral("TABELA")},
         QStringLiteral("remove uma tabela vinculada"), QStringLiteral("Remove a tabela vinculada TABELA.\n")},
        {QStringLiteral("password"), {QStringLiteral("ARQUIVO")}, QStringLiteral("troca a senha do banco"),
         QStringLiteral("Troca a senha do banco da atual (--old, --old-file ou NERIMDB_OLD_PWD) para a\n"
                        "nova (--new, --new-file ou NERIMDB_NEW_PWD); as duas são obrigatórias e podem\n"
                        "ser vazias. Quando as duas vêm da entrada padrão, a atual é a primeira linha e\n"
                        "a nova a segunda.\n")},
        {QStringLiteral("create"), {QStringLiteral("ARQUIVO")}, QStringLiteral("cria um banco vazio"),
         QStringLiteral("Cria um banco novo e vazio, com a senha dada (ou sem senha).\n")},
    };
    return c;
}

// Exact, case-sensitive linear search; nullptr for an unknown name, which main reports as a wrong
// call.
const Comando* acharComando(const QString& nome)
{
    for (const Comando& c : comandos())
        if (c.nome == nome) return &c;
    return nullptr;
}

// True when the option lists no commands or lists this one; used both to filter command help and
// to reject misplaced options.
bool aplica(const Opcao& o, const QString& comando) { return o.comandos.isEmpty() || o.comandos.contains(comando); }

// One dash for a single-letter name, two otherwise: "h" gives "-h", "pwd-file" gives "--pwd-file".
QString nomeNaLinha(const QString& nome) { return (nome.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + nome; }

// For link this gives: nerimdb link ARQUIVO TABELA --connect "ODBC;..." [OPÇÕES]. --connect is
// appended only for link because only link requires it.
QString linhaDeUso(const Comando& c)
{
    QString l = QStringLiteral("nerimdb ") + c.nome + u' ' + c.argumentos.join(u' ');
    if (c.nome == QLatin1String("link")) l += QStringLiteral(" --connect \"ODBC;...\"");
    return l + QStringLiteral(" [OPÇÕES]");
}

QString usoGeral()
{
    QString t = QStringLiteral("uso: nerimdb COMANDO ARQUIVO [ARGUMENTOS] [OPÇÕES]\n"
                               "     nerimdb COMANDO --help\n"
                               "     nerimdb --help | --version\n");
    return t;
}

// Each command and its arguments are padded to 22 columns. For example, "sql ARQUIVO "SQL"" (17
// characters) gets 5 spaces before its summary. leftJustified pads but never truncates a longer
// entry.
QString ajudaGeral()
{
    QString t = usoGeral();
    t += QStringLiteral("\nTrabalha num arquivo de banco do Nerim com o mesmo motor do módulo.\n\nComandos:\n");
    for (const Comando& c : comandos())
        t += QStringLiteral("  %1 %2\n").arg((c.nome + u' ' + c.argumentos.join(u' ')).leftJustified(22), c.resumo);
    t += QStringLiteral(
        "\nAs opções valem em qualquer posição, também como --opção=valor; depois de --\n"
        "tudo é argumento. A senha do banco, na ordem de preferência: --pwd-file ARQUIVO\n"
        "(um arquivo só seu, ou \"-\" para a entrada padrão), a variável de ambiente\n"
        "NERIMDB_PWD e, por último, --pwd SENHA, que qualquer usuário vê no ps.\n"
        "\nSaída: 0 concluído, 1 erro do banco (\"nerimdb: erro N: descrição\" na saída de\n"
        "erro), 2 chamada errada.\n"
        "Veja \"nerimdb COMANDO --help\" e nerimdb(1).\n");
    return t;
}

// `texto` in lines of at most 79 columns, those after the first indented by `recuo`.
QString quebrar(const QString& texto, int recuo)
{
    QString r, linha;
    // With recuo 23, as ajudaDoComando uses, each line holds 56 columns of text. A word longer
    // than that still gets a line of its own, because a break happens only when the line is
    // non-empty.
    int largura = 79 - recuo;
    for (const QString& palavra : texto.split(u' ', Qt::SkipEmptyParts)) {
        if (!linha.isEmpty() && linha.size() + 1 + palavra.size() > largura) {
            r += linha + u'\n' + QString(recuo, u' ');
            linha.clear();
        }
        linha += (linha.isEmpty() ? QString() : QStringLiteral(" ")) + palavra;
    }
    return r + linha;
}

// Lists only the options that apply to this command and skips --version, which main rejects
// alongside a command. Two leading spaces, a 20-column name field and one separator space put
// descriptions at column 23, the same indent quebrar gives the continuation lines.
QString ajudaDoComando(const Comando& c)
{
    QString t = QStringLiteral("uso: ") + linhaDeUso(c) + QStringLiteral("\n\n") + c.texto + QStringLiteral("\nOpções:\n");
    for (const Opcao& o : opcoes()) {
        if (!aplica(o, c.nome) || o.nomes.contains(QLatin1String("version"))) continue;
        QStringList nomes;
        for (const QString& n : o.nomes) nomes << nomeNaLinha(n);
        QString esquerda = nomes.join(QStringLiteral(", "));
        if (!o.valor.isEmpty()) esquerda += u' ' + o.valor;
        t += QStringLiteral("  %1 %2\n").arg(esquerda.leftJustified(20), quebrar(o.descricao, 23));
    }
    return t;
}

// A wrong call: what is wrong, then how the call goes.
int chamadaErrada(const QString& motivo, const Comando* c = nullptr)
{
    // The reason goes after "nerimdb: ". With a command it is followed by that command's usage
    // line, otherwise by the general usage. The return value is always exit status 2.
    err(QStringLiteral("nerimdb: ") + motivo + u'\n');
    if (c)
        err(QStringLiteral("uso: ") + linhaDeUso(*c) + QStringLiteral("\nveja \"nerimdb ") + c->nome +
            QStringLiteral(" --help\"\n"));
    else
        err(usoGeral() + QStringLiteral("veja \"nerimdb --help\"\n"));
    return kChamadaErrada;
}

// Where a secret comes from: the option with the value itself, the option
// naming a file (or "-" for standard input), or an environment variable.
struct FonteDeSenha {
    // opcao carries the secret itself; opcaoArquivo names a file, or "-" for standard input.
    QString opcao, opcaoArquivo;
    const char* ambiente;
    // Used by lerLinha only when reading "-" from a terminal; a named file never prompts.
    const char* pergunta; // shown when standard input is a terminal
};

// Thrown by lerLinha and senha. main catches it around the password reads and turns its message
// into a wrong call, exit status 2.
class ErroDeSenha {
public:
    explicit ErroDeSenha(QString m) : mensagem(std::move(m)) {}
    QString mensagem;
};

// One line of `f`, without its line end; a prompt without echo on a terminal.
QString lerLinha(FILE* f, const QString& nome, const char* pergunta)
{
    // The prompt and echo suppression apply only when reading standard input and it is a terminal.
    const bool terminal = f == stdin && isatty(STDIN_FILENO);
    termios antes{};
    if (terminal) {
        std::fprintf(stderr, "%s", pergunta);
        std::fflush(stderr);
        // Echo is turned off only if the current settings could be read. TCSAFLUSH applies the
        // change after pending output is sent and discards input typed but not yet read.
        if (tcgetattr(STDIN_FILENO, &antes) == 0) {
            termios sem = antes;
            sem.c_lflag &= ~tcflag_t(ECHO);
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &sem);
        }
    }
    char* linha = nullptr;
    size_t tamanho = 0;
    // Cleared so that, when getline returns -1, a nonzero errno means a read error and zero means
    // end of file. It is saved at once because the terminal restore below may change it.
    errno = 0;
    const ssize_t n = getline(&linha, &tamanho, f);
    const int erro = errno;
    // Settings are restored and the unechoed Enter replaced with a newline before any throw, so a
    // failed read does not leave echo off.
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &antes);
        std::fputc('\n', stderr);
    }
    if (n < 0) {
        std::free(linha);
        if (erro != 0) throw ErroDeSenha(QStringLiteral("não foi possível ler a senha de %1: %2").arg(nome, QString::fromLocal8Bit(std::strerror(erro))));
        throw ErroDeSenha(QStringLiteral("%1 terminou antes da senha (uma linha vazia é a senha vazia)").arg(nome));
    }
    // Built from the length n, so bytes after an embedded NUL are kept.
    QByteArray b(linha, n);
    std::free(linha);
    // Strips one "\n" and then one "\r", so "abc\r\n" becomes "abc". Other whitespace stays part
    // of the secret. An empty line gives the empty secret, while end of file throws.
    if (b.endsWith('\n')) b.chop(1);
    if (b.endsWith('\r')) b.chop(1);
    return QString::fromUtf8(b);
}

// The secret, or none when no source gives one.
std::optional<QString> senha(const QCommandLineParser& p, const FonteDeSenha& f)
{
    // Giving both the direct option and the file option is an error, not a precedence choice.
    const bool direta = p.isSet(f.opcao), arquivo = p.isSet(f.opcaoArquivo);
    if (direta && arquivo)
        throw ErroDeSenha(QStringLiteral("use --%1 ou --%2, não as duas").arg(f.opcao, f.opcaoArquivo));
    // Used exactly as given, even when empty.
    if (direta) return p.value(f.opcao);
    if (arquivo) {
        const QString caminho = p.value(f.opcaoArquivo);
        if (caminho == QLatin1String("-")) return lerLinha(stdin, QStringLiteral("a entrada padrão"), f.pergunta);
        // "re" opens read-only with close-on-exec (a glibc mode flag).
        FILE* a = std::fopen(QFile::encodeName(caminho).constData(), "re");
        if (!a)
            throw ErroDeSenha(QStringLiteral("não foi possível ler a senha de %1: %2")
                                  .arg(caminho, QString::fromLocal8Bit(std::strerror(errno))));
        // The file is closed on both the success and the throwing path of lerLinha.
        try {
            QString s = lerLinha(a, caminho, f.pergunta);
            std::fclose(a);
            return s;
        } catch (...) {
            std::fclose(a);
            throw;
        }
    }
    // The environment is consulted only when neither option is set. A variable that is set but
    // empty yields an empty secret, not nullopt.
    if (const char* v = std::getenv(f.ambiente)) return QString::fromLocal8Bit(v);
    // nullopt lets the caller decide: main treats it as missing for password and as no password
    // for the other commands.
    return std::nullopt;
}

const FonteDeSenha kSenhaBanco{QStringLiteral("pwd"), QStringLiteral("pwd-file"), "NERIMDB_PWD", "Senha do banco: "};
const FonteDeSenha kSenhaAtual{QStringLiteral("old"), QStringLiteral("old-file"), "NERIMDB_OLD_PWD", "Senha atual: "};
const FonteDeSenha kSenhaNova{QStringLiteral("new"), QStringLiteral("new-file"), "NERIMDB_NEW_PWD", "Nova senha: "};

// A value or name as one field of an output line: nothing in it can start a
// new field or line, or reach the terminal as a control code.
QString escaped(const QString& s)
{
    QString o;
    o.reserve(s.size());
    for (QChar c : s) {
        const char16_t u = c.unicode();
        // The backslash is doubled first, so escapes stay unambiguous: a real tab prints as \t,
        // while the two characters backslash and t print as \\t.
        if (u == u'\\') o += QLatin1String("\\\\");
        else if (u == u'\t') o += QLatin1String("\\t");
        else if (u == u'\n') o += QLatin1String("\\n");
        else if (u == u'\r') o += QLatin1String("\\r");
        else if (u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0)) o += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
        else o += c;
    }
    return o;
}

// Null prints as a bare NULL. The text "NULL" prints as \NULL, and since escaped doubles
// backslashes, the text "\NULL" prints as \\NULL, so all three stay distinct.
QString shown(const Value& v)
{
    if (v.isNull()) return QStringLiteral("NULL");
    if (v.kind() == Value::Kind::Text && v.toText() == QLatin1String("NULL")) return QStringLiteral("\\NULL");
    return escaped(v.toPlainText());
}

// Prints the main number and escaped description. Then it prints every entry of errors() except
// the last, indented as "(number-description)". It always returns exit status 1.
int failed(const EngineError& e)
{
    QByteArray b = QStringLiteral("nerimdb: erro %1: %2\n").arg(e.numero()).arg(escaped(e.descricao())).toUtf8();
    std::fwrite(b.constData(), 1, size_t(b.size()), stderr);
    for (size_t i = 0; i + 1 < e.errors().size(); ++i) {
        const ErrorEntry& x = e.errors()[i];
        QByteArray d = QStringLiteral("  (%1-%2)\n").arg(x.number).arg(escaped(x.description)).toUtf8();
        std::fwrite(d.constData(), 1, size_t(d.size()), stderr);
    }
    return kErroBanco;
}

// A statement that returns rows: a SELECT without a make-table INTO.
bool isQuery(const QString& text)
{
    std::vector<sql::Token> t;
    try {
        // If tokenizing throws, the fallback is a plain case-insensitive SELECT prefix check on
        // the trimmed text.
        t = sql::tokenize(text);
    } catch (const EngineError&) {
        return text.trimmed().startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive);
    }
    if (sql::classify(t) != sql::Kind::Select) return false;
    // depth counts parentheses so FROM and INTO inside subqueries are ignored. The scan stops at
    // the first top-level FROM. "SELECT a INTO t FROM x" gives false; "SELECT (SELECT b INTO c
    // FROM y) FROM x" gives true.
    int depth = 0;
    for (const auto& k : t) {
        if (k.kind == sql::Token::LParen) ++depth;
        else if (k.kind == sql::Token::RParen) --depth;
        else if (depth == 0 && k.is("FROM")) break;
        else if (depth == 0 && k.is("INTO")) return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Provides app.arguments(), the list the parser works on.
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    for (const Opcao& o : opcoes()) {
        QCommandLineOption q(o.nomes, o.descricao);
        if (!o.valor.isEmpty()) q.setValueName(o.valor);
        p.addOption(q);
    }
    // parse rather than process, so unknown options, help and version get this program's own
    // messages and exit codes.
    if (!p.parse(app.arguments())) {
        if (!p.unknownOptionNames().isEmpty())
            return chamadaErrada(QStringLiteral("opção desconhecida: ") + escaped(nomeNaLinha(p.unknownOptionNames().first())));
        // The one other refusal: an option that takes a value given none.
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("'([^']*)'")).match(p.errorText());
        return chamadaErrada(m.hasMatch() ? QStringLiteral("falta o valor de ") + m.captured(1) : p.errorText());
    }
    QStringList a = p.positionalArguments();
    // The first positional argument is the command name; the rest stay in a.
    const QString nome = a.isEmpty() ? QString() : a.takeFirst();
    const Comando* c = nome.isEmpty() ? nullptr : acharComando(nome);
    // An unknown command is rejected before --help is looked at, so "nerimdb foo --help" is a
    // wrong call.
    if (!nome.isEmpty() && !c) return chamadaErrada(QStringLiteral("comando desconhecido: ") + escaped(nome));
    if (p.isSet(QStringLiteral("help"))) {
        std::fputs((c ? ajudaDoComando(*c) : ajudaGeral()).toUtf8().constData(), stdout);
        return 0;
    }
    if (p.isSet(QStringLiteral("version"))) {
        if (c) return chamadaErrada(QStringLiteral("--version não se usa com um comando"));
        std::printf("nerimdb %d.%d.%d\n", NERIM_VERSAO_MAIOR, NERIM_VERSAO_MENOR, NERIM_VERSAO_REVISAO);
        return 0;
    }
    if (!c) return chamadaErrada(QStringLiteral("falta o comando"));
    // Rejects an option given to a command it does not apply to, e.g. --old with sql or --connect
    // with tables.
    for (const Opcao& o : opcoes())
        if (!aplica(o, c->nome) && p.isSet(o.nomes.first()))
            return chamadaErrada(QStringLiteral("a opção %1 não se aplica ao comando %2").arg(nomeNaLinha(o.nomes.last()), c->nome), c);
    // The count must match exactly. link with only ARQUIVO reports "falta TABELA"; an extra
    // argument reports the first extra one, escaped.
    if (a.size() != c->argumentos.size()) {
        const QString falta = a.size() < c->argumentos.size()
                                  ? QStringLiteral("falta %1").arg(c->argumentos[a.size()])
                                  : QStringLiteral("argumento a mais: %1").arg(escaped(a[c->argumentos.size()]));
        return chamadaErrada(falta, c);
    }
    // The file is always the first argument of every command; positional then holds the rest.
    const QString file = a.takeFirst();
    const QStringList& positional = a;
    // An empty --connect value is rejected just like a missing one.
    if (c->nome == QLatin1String("link") && p.value(QStringLiteral("connect")).isEmpty())
        return chamadaErrada(QStringLiteral("link precisa de --connect"), c);

    QString pwd, oldPwd, newPwd;
    try {
        // The current secret is read before the new one, so when both come from "-" the first line
        // is the current secret and the second the new one.
        if (c->nome == QLatin1String("password")) {
            // Read in this order: both may come from standard input.
            const std::optional<QString> antiga = senha(p, kSenhaAtual);
            if (!antiga) return chamadaErrada(QStringLiteral("falta a senha atual (--old, --old-file ou NERIMDB_OLD_PWD)"), c);
            const std::optional<QString> nova = senha(p, kSenhaNova);
            if (!nova) return chamadaErrada(QStringLiteral("falta a nova senha (--new, --new-file ou NERIMDB_NEW_PWD)"), c);
            oldPwd = *antiga;
            newPwd = *nova;
        } else {
            // For the other commands a missing password means none.
            pwd = senha(p, kSenhaBanco).value_or(QString());
        }
    } catch (const ErroDeSenha& e) {
        return chamadaErrada(e.mensagem, c);
    }

    // Built only for a non-empty password; the password goes through nerim::valorDeConexao before
    // ";pwd=" is put in front of it.
    QString suffix = pwd.isEmpty() ? QString() : QStringLiteral(";pwd=") + nerim::valorDeConexao(pwd);
    DBEngine engine;
    // With --trace, each traced target and text is escaped and written to stderr as "[target]
    // text".
    if (p.isSet(QStringLiteral("trace")))
        engine.setTraceCallback([](const TraceEntry& e) {
            QByteArray b = QStringLiteral("[%1] %2\n").arg(escaped(e.target), escaped(e.text)).toUtf8();
            std::fwrite(b.constData(), 1, size_t(b.size()), stderr);
        });
    const QString& cmd = c->nome;
    try {
        if (cmd == QLatin1String("sql")) {
            auto db = engine.openDatabase(file, false, false, suffix);
            const QString& text = positional[0];
            // Queries print a header and rows; anything else goes to execute, and the
            // affected-record count is printed.
            if (isQuery(text)) {
                auto rs = db->openRecordset(text, dbOpenSnapshot);
                Fields f = rs->fields();
                QStringList header;
                // Field names are escaped and each record's values go through shown, so every
                // record is one tab-separated line whatever its contents.
                for (int i = 0; i < f.count(); ++i) header << escaped(f[i].name());
                out(header.join(QLatin1Char('\t')));
                while (!rs->eof()) {
                    QStringList row;
                    for (int i = 0; i < f.count(); ++i) row << shown(f[i].value());
                    out(row.join(QLatin1Char('\t')));
                    rs->moveNext();
                }
            } else {
                db->execute(text, dbFailOnError);
                out(QStringLiteral("registros afetados: %1").arg(db->recordsAffected()));
            }
            return 0;
        }
        if (cmd == QLatin1String("tables")) {
            auto db = engine.openDatabase(file, false, true, suffix);
            TableDefs t = db->tableDefs();
            // Each connect string passes through nerim::semSenhas before printing; a local table
            // has an empty connect, so its line ends in a tab.
            for (int i = 0; i < t.count(); ++i) out(escaped(t.item(i).name()) + QLatin1Char('\t') + escaped(nerim::semSenhas(t.item(i).connect())));
            return 0;
        }
        if (cmd == QLatin1String("link")) {
            const QString source = p.value(QStringLiteral("source"));
            auto db = engine.openDatabase(file, false, false, suffix);
            // The source name defaults to the local table name when --source is absent or empty.
            TableDef td = db->createTableDef(positional[0], dbAttachSavePWD, source.isEmpty() ? positional[0] : source,
                                             p.value(QStringLiteral("connect")));
            db->tableDefs().append(td);
            // The field count is read back from the table definition just appended.
            out(QStringLiteral("vinculada: %1 (%2 campos)").arg(positional[0]).arg(db->tableDefs().item(positional[0]).fields().count()));
            return 0;
        }
        if (cmd == QLatin1String("unlink")) {
            auto db = engine.openDatabase(file, false, false, suffix);
            TableDef td = db->tableDefs().item(positional[0]);
            // A table with an empty connect string is local, so it is refused with engine error
            // 3219. That exits with status 1 like any other engine error instead of removing the
            // table.
            if (td.connect().isEmpty()) throw EngineError(3219, errorDescription(3219));
            db->tableDefs().remove(positional[0]);
            out(QStringLiteral("desvinculada: %1").arg(positional[0]));
            return 0;
        }
        if (cmd == QLatin1String("password")) {
            // Opens with the current secret, oldPwd, rather than pwd, and passes true as the
            // second argument, unlike the other commands.
            auto db = engine.openDatabase(file, true, false, oldPwd.isEmpty() ? QString() : QStringLiteral(";pwd=") + nerim::valorDeConexao(oldPwd));
            db->newPassword(oldPwd, newPwd);
            out(QStringLiteral("senha alterada"));
            return 0;
        }
        // Reached only by create, the last remaining entry of the validated command list. Here the
        // raw password is passed, not the ";pwd=" suffix.
        engine.createDatabase(file, pwd);
        out(QStringLiteral("criado: %1").arg(file));
        return 0;
    } catch (const EngineError& e) {
        // Every engine error from any command ends here and exits with status 1.
        return failed(e);
    }
}
