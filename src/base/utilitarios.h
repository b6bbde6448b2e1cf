#pragma once
// File, folder and focus helpers shared by the whole module. Existence tests
// never fail; deletion retries for a while.
#include <QString>

class QWidget;

namespace nerim {

bool fExisteArquivo(const QString& caminho);
bool fExisteDiretorio(const QString& caminho);
void pCriarDiretorio(const QString& caminho);
void pApagarArquivo(const QString& caminho, bool esperar);
void pDarFoco(QWidget* controle);

// `relativo` ("LOGs", "Dlls/Debugar.dll", "XML/Pradex") under `pasta`: each
// part that exists under another letter case (an installation copied from
// Windows) is taken as it exists; missing parts keep the given spelling.
QString CaminhoInstalacao(const QString& pasta, const QString& relativo);

// The folder of a database path: the file names NERIM.MDB and NERIMPJ.MDB
// (any letter case) removed, a "/" at the end.
QString DerivarPasta(const QString& caminhoBase);

} // namespace nerim

#include <initializer_list>

namespace nerim {
struct TrocaDeCaracteres {
    const char16_t* de; // any of these characters
    char16_t para;      // becomes this one
};
// Replaces characters in place by the table; the length never changes.
QString TrocarCaracteres(QString texto, std::initializer_list<TrocaDeCaracteres> tabela);
// Accented letters replaced by their plain forms; the length never changes.
QString Func_Tira_Acentos(const QString& texto, bool manterCaixa);

// Line breaks, tabs, every other control character and the line and
// paragraph separators become a space; the length never changes.
QString SemControles(QString texto);
// A value as the host receives it in "|label:value" (and as the grid shows
// it): as SemControles; fullwidth forms become their ASCII characters (the
// host's code page reads them so); "|" and its look-alikes (¦ ǀ ׀ ∣ ⏐ │ ￨,
// fullwidth ｜) become "/"; bidi controls and zero-width characters are
// dropped; the host's words lose their power: "PRADEX:" becomes "PRADEX;"
// and "FECHARNERIMPRADEX" "FECHAR NERIMPRADEX" (any letter case). So no
// value can add an item, a line or a command of the host to the text.
QString Func_Valor_Para_Host(const QString& valor);
} // namespace nerim
