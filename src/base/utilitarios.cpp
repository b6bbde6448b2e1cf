#include "base/utilitarios.h"

#include "base/registro.h"
#include "base/vb.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nerim {

namespace {
void processarEventos() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}
} // namespace

bool fExisteArquivo(const QString& caminho) {
    processarEventos();
    if (caminho.isEmpty()) return false;
    const QByteArray c = QFile::encodeName(caminho);
    const int fd = ::open(c.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    const bool arquivo = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
    ::close(fd);
    return arquivo;
}

bool fExisteDiretorio(const QString& caminho) { return !caminho.isEmpty() && QFileInfo(caminho).isDir(); }

void pCriarDiretorio(const QString& caminho) {
    ComRegraDeFalha(QStringLiteral("Module.pCriarDiretorio"), [&] {
        if (fExisteDiretorio(caminho)) return;
        if (::mkdir(QFile::encodeName(caminho).constData(), 0777) != 0) {
            const int e = errno;
            throw ErroVB(e == ENOENT || e == ENOTDIR ? 76 : e == EACCES || e == EPERM ? 70 : 75);
        }
    });
}

void pApagarArquivo(const QString& caminho, bool esperar) {
    QElapsedTimer t;
    if (esperar) {
        t.start();
        while (t.elapsed() < 5000 && fExisteArquivo(caminho)) processarEventos();
    }
    // Deleting needs only the folder's permission: the file's own mode is
    // never touched (a change would follow a planted link, and outlive a
    // delete that fails), and a link is removed itself, never followed.
    const QByteArray c = QFile::encodeName(caminho);
    const auto existe = [&] {
        struct stat st {};
        return !c.isEmpty() && ::lstat(c.constData(), &st) == 0 && !S_ISDIR(st.st_mode);
    };
    t.start();
    while (t.elapsed() < 5000 && existe()) {
        processarEventos();
        if (::unlink(c.constData()) != 0 && existe()) ::usleep(50 * 1000);
    }
}

void pDarFoco(QWidget* controle) {
    if (controle && controle->isEnabled() && controle->isVisible()) controle->setFocus();
}

QString CaminhoInstalacao(const QString& pasta, const QString& relativo) {
    QString atual = pasta;
    if (!atual.endsWith(u'/')) atual += u'/';
    const QStringList partes = relativo.split(u'/', Qt::SkipEmptyParts);
    bool achando = true;
    for (qsizetype i = 0; i < partes.size(); ++i) {
        QString nome = partes[i];
        if (achando && !QFileInfo::exists(atual + nome)) {
            const QStringList entradas = QDir(atual).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                               QDir::NoDotAndDotDot);
            achando = false;
            for (const QString& e : entradas)
                if (e.compare(nome, Qt::CaseInsensitive) == 0) {
                    nome = e;
                    achando = true;
                    break;
                }
        }
        atual += nome;
        if (i + 1 < partes.size()) atual += u'/';
    }
    if (relativo.endsWith(u'/') && !atual.endsWith(u'/')) atual += u'/';
    return atual;
}

QString DerivarPasta(const QString& caminhoBase) {
    QString p = caminhoBase;
    p.remove(QStringLiteral("NERIM.MDB"), Qt::CaseInsensitive);
    p.remove(QStringLiteral("NERIMPJ.MDB"), Qt::CaseInsensitive);
    if (!p.endsWith(u'/')) p += u'/';
    return p;
}


QString TrocarCaracteres(QString texto, std::initializer_list<TrocaDeCaracteres> tabela) {
    // The tables replace accented letters and a few signs above U+00A0:
    // anything below the lowest of them (nearly all of an answer) is
    // skipped at once.
    char16_t menor = 0xFFFF;
    for (const auto& t : tabela)
        for (const char16_t* p = t.de; *p; ++p) menor = std::min(menor, *p);
    for (QChar& c : texto) {
        if (c.unicode() < menor) continue;
        for (const auto& t : tabela)
            if (QStringView(t.de).contains(c)) {
                c = QChar(t.para);
                break;
            }
    }
    return texto;
}

QString Func_Tira_Acentos(const QString& texto, bool manterCaixa) {
    // One switch per character: answers may be megabytes long.
    QString r = manterCaixa ? texto : UCase(texto);
    for (QChar& c : r) {
        const char16_t u = c.unicode();
        if (u < 0xC0 || u > 0xFC) continue;
        char16_t novo = 0;
        switch (u) {
        case u'Á': case u'Ã': case u'Â': case u'À': novo = u'A'; break;
        case u'á': case u'ã': case u'â': case u'à': novo = u'a'; break;
        case u'É': case u'Ê': case u'È': novo = u'E'; break;
        case u'é': case u'ê': case u'è': novo = u'e'; break;
        case u'Í': case u'Ì': case u'Î': novo = u'I'; break;
        case u'í': case u'ì': case u'î': novo = u'i'; break;
        case u'Ó': case u'Ô': case u'Õ': case u'Ò': novo = u'O'; break;
        case u'ó': case u'ô': case u'õ': case u'ò': novo = u'o'; break;
        case u'Ú': case u'Ù': case u'Û': case u'Ü': novo = u'U'; break;
        case u'ú': case u'ù': case u'û': case u'ü': novo = u'u'; break;
        case u'Ñ': novo = u'N'; break;
        case u'ñ': novo = u'n'; break;
        case u'Ç': novo = u'C'; break;
        case u'ç': novo = u'c'; break;
        default: break;
        }
        if (novo) c = QChar(novo);
    }
    return r;
}

QString SemControles(QString texto) {
    for (QChar& c : texto)
        if (c.category() == QChar::Other_Control || c.unicode() == 0x2028 || c.unicode() == 0x2029) c = u' ';
    return texto;
}

namespace {
// Printable Latin-1 but "|" and the broken bar: a character the mapping below
// leaves as it is.
bool semMapa(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x20 && u < 0x7F && u != u'|') || (u >= 0xA0 && u <= 0xFF && u != 0xA6);
}
} // namespace

QString Func_Valor_Para_Host(const QString& valor) {
    QString t;
    if (std::all_of(valor.begin(), valor.end(), semMapa)) {
        t = valor;   // most values need no mapping: kept, not copied
    } else {
        t.reserve(valor.size());
        for (QChar c : SemControles(valor)) {
            char16_t u = c.unicode();
            // Fullwidth forms are what the host's code page makes of them.
            if (u >= 0xFF01 && u <= 0xFF5E) u = static_cast<char16_t>(u - 0xFEE0);
            else if (u == 0x3000) u = u' ';
            switch (u) {
            // "|" and what a best-fit conversion may turn into it.
            case u'|':
            case 0x00A6: // broken bar
            case 0x01C0: // dental click
            case 0x05C0: // Hebrew paseq
            case 0x2223: // divides
            case 0x23D0: // vertical line extension
            case 0x2502: // box drawing light vertical
            case 0xFFE8: // halfwidth forms light vertical
                t += u'/';
                break;
            // Bidi controls and zero-width characters: invisible, they could make
            // the grid show another order or hide what the host reads.
            case 0x061C:
            case 0x200B: case 0x200C: case 0x200D: case 0x200E: case 0x200F:
            case 0x202A: case 0x202B: case 0x202C: case 0x202D: case 0x202E:
            case 0x2060: case 0x2061: case 0x2062: case 0x2063: case 0x2064:
            case 0x2066: case 0x2067: case 0x2068: case 0x2069:
            case 0xFEFF:
                break;
            default: t += QChar(u);
            }
        }
    }
    // The host's own words never stand whole in a value; its letters stay.
    // Each is looked for from its last character, which few values hold (a
    // search without case over every value costs more than all the rest).
    static constexpr QStringView prefixo = u"PRADEX:", fechar = u"FECHARNERIMPRADEX";
    const auto termina = [&t](qsizetype fim, QStringView palavra) {
        const qsizetype inicio = fim + 1 - palavra.size();
        return inicio >= 0 && QStringView(t).mid(inicio, palavra.size()).compare(palavra, Qt::CaseInsensitive) == 0;
    };
    for (qsizetype p = 0; (p = t.indexOf(u':', p)) >= 0; ++p)
        if (termina(p, prefixo)) t[p] = u';';
    for (qsizetype p = fechar.size() - 1; p < t.size(); ++p) {
        if (t[p] != u'X' && t[p] != u'x') continue;
        if (!termina(p, fechar)) continue;
        t.insert(p + 1 - fechar.size() + 6, u' ');
        ++p;
    }
    return t;
}

} // namespace nerim
