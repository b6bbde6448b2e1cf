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
    return TrocarCaracteres(manterCaixa ? texto : UCase(texto),
                            {
                                {u"ÁÃÂÀ", u'A'}, {u"áãâà", u'a'}, {u"ÉÊÈ", u'E'}, {u"éêè", u'e'}, {u"ÍÌÎ", u'I'},
                                {u"íìî", u'i'},  {u"ÓÔÕÒ", u'O'}, {u"óôõò", u'o'}, {u"ÚÙÛÜ", u'U'}, {u"úùûü", u'u'},
                                {u"Ñ", u'N'},    {u"ñ", u'n'},    {u"Ç", u'C'},    {u"ç", u'c'},
                            });
}

} // namespace nerim
