// nerim-base-demo: makes a host database for the demo and the end-to-end
// tests. The tables the module reads, typed as the host types them, one
// configuration row, a few employees and products of the sandbox catalogue
// chosen so that each behaviour of the consultation window can be seen.
//
//   nerim-base-demo PATH [--senha SENHA] [--historico] [--gerado N [--semente S]]
//
// With --gerado the products are those of the generated catalogue that
// nerim-sandbox-service --generate N --seed S answers for (most equal to the
// service's proposal, some behind in a field or three, a few unknown to it).
#include "catalogo_gerado.h"
#include "config/configbase.h"
#include "engine.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QStringList>

#include <cstdio>
#include <vector>
#include <variant>

using namespace nerim;
using namespace nerim::db;

namespace {

void erro(const QString& s) {
    const QByteArray b = (QStringLiteral("nerim-base-demo: ") + s + u'\n').toUtf8();
    std::fwrite(b.constData(), 1, size_t(b.size()), stderr);
}

int uso() {
    std::fputs("uso: nerim-base-demo ARQUIVO [--senha SENHA] [--historico] [--gerado N [--semente S]]\n", stderr);
    return 2;
}

Value moeda(double v) { return Value::currency(Currency::fromDouble(v)); }

// Widths of the host's text columns in TABELA_CONFIG, where the host or its
// savers fix them; the others are the engine's default text.
const QHash<QString, int> kLarguras = {
    {"UF", 2},           {"imposto", 10},       {"Versao", 10},        {"NCM", 10},
    {"Calculo_IPI", 1},  {"Calculo_PIS", 1},    {"Calculo_PIS_Entrada", 1}, {"Calculo_Cofins", 1},
    {"Calculo_Cofins_Entrada", 1}, {"Men_CupomTroca", 100}, {"Men_nota1", 100}, {"Men_nota2", 100},
    {"Men_nota3", 100},  {"LeiRetencao", 100},  {"DescricaoAplicacao", 30}, {"Legenda_Gerente", 30},
    {"Legenda_Agrupamento", 30}, {"Coletor_Arquivo", 50}, {"BACKUP_QuandoFoiUltimo", 20}, {"BACKUP_Onde", 255},
    {"SerieNFE", 3},     {"IDToken", 6},        {"Token", 36},         {"Men_Boleto_Recibo", 100},
    {"Men_Boleto_Ficha", 100}, {"TAMANHO_Email", 100}, {"Hvinicio", 10}, {"Hvfinal", 10},
};

void criarConfig(Database& banco) {
    QStringList colunas;
    for (const auto& c : configBASE::Campos()) {
        const QString nome = QString::fromUtf8(c.campo);
        QString tipo = std::visit(
            [&](auto m) -> QString {
                using T = std::remove_reference_t<decltype(std::declval<configBASE&>().*m)>;
                if constexpr (std::is_same_v<T, qint16>) return QStringLiteral("INTEGER");
                else if constexpr (std::is_same_v<T, qint32>) return QStringLiteral("LONG");
                else if constexpr (std::is_same_v<T, Moeda>) return QStringLiteral("CURRENCY");
                else return QStringLiteral("TEXT(%1)").arg(kLarguras.value(nome, 255));
            },
            c.membro);
        // The host keeps the ICMS situation as text ("00").
        if (nome == QStringLiteral("Situacao_Tributaria_ICM_Saida_NE")) tipo = QStringLiteral("TEXT(3)");
        colunas << nome + u' ' + tipo;
    }
    colunas << QStringLiteral("Senha TEXT(20)");
    banco.execute(QStringLiteral("CREATE TABLE TABELA_CONFIG (") + colunas.join(u',') + u')');

    auto rs = banco.openRecordset(QStringLiteral("TABELA_CONFIG"));
    rs->addNew();
    const std::pair<const char*, Value> valores[] = {
        {"MINHA_UN", Value::longInt(1)},
        {"UF", Value("RS")},
        {"MargemLucro", moeda(60)},
        {"Tamanho_codigo", Value::longInt(13)},
        {"DigitosInicio", Value::integer(2)},
        {"DigitosCodigo", Value::integer(4)},
        {"DigitosPreco", Value::integer(7)},
        {"Versao", Value("7.00")},
        {"Situacao_Tributaria_ICM_Saida_NE", Value("00")},
        {"Base_ICM_Saida_NE", moeda(100)},
        {"Aliquota_ICM_Saida_NE", moeda(17)},
        {"Situacao_Tributaria_PIS_Entrada", Value::integer(50)},
        {"Base_PIS_Entrada", moeda(100)},
        {"Aliquota_PIS_Entrada", moeda(1.65)},
        {"Aliquota_Cofins_Entrada", moeda(7.6)},
        {"Situacao_Tributaria_PIS", Value::integer(1)},
        {"Base_PIS", moeda(100)},
        {"Aliquota_PIS", moeda(1.65)},
        {"Aliquota_Cofins", moeda(7.6)},
        {"Situacao_Tributaria_Cofins", Value::integer(1)},
        {"Base_Cofins", moeda(100)},
        {"CODIGO_NATUREZA_RECEITA_PIS_COFINS", Value::integer(0)},
        {"Calculo_PIS", Value("P")},
        {"Calculo_Cofins", Value("P")},
        {"Calculo_PIS_Entrada", Value("P")},
        {"Calculo_Cofins_Entrada", Value("P")},
        {"CSOSN_Simples_NE", Value::integer(102)},
        {"DescricaoAplicacao", Value("Aplicação")},
        {"Legenda_Gerente", Value("Gerente")},
        {"Legenda_Agrupamento", Value("Ambientes")},
        {"Coletor_Arquivo", Value("Produto")},
        {"Coletor_Codigo", Value::integer(14)},
        {"Coletor_Quantidade", Value::integer(6)},
        {"SerieNFE", Value("1")},
        // The host's scrambled form of the manager password "nerim".
        {"Senha", Value("ogumr")},
    };
    for (const auto& [nome, valor] : valores) rs->setValue(QString::fromUtf8(nome), valor);
    rs->update();
    rs->close();
}

// The installation switches (employee 0) as a host that has saved its
// configuration once holds them: every switch at its default, the company
// under Lucro Real and outside Simples Nacional.
void criarHabilita(Database& banco) {
    banco.execute(QStringLiteral("CREATE TABLE TABELA_HABILITA (CODIGO LONG, FUNCIONARIO LONG, HABILITADO YESNO)"));
    std::vector<std::pair<bool configBASE::*, bool>> lidos;
    auto lido = [&](bool configBASE::*m) {
        for (const auto& [membro, valor] : lidos)
            if (membro == m) return valor;
        return false;
    };
    auto rs = banco.openRecordset(QStringLiteral("TABELA_HABILITA"));
    banco.beginTrans();
    for (const auto& c : configBASE::Chaves()) {
        bool valor = false;
        switch (c.padrao) {
        case configBASE::Padrao::Verdadeiro: valor = true; break;
        case configBASE::Padrao::IgualA: valor = lido(c.fonte); break;
        case configBASE::Padrao::ContrarioDe: valor = !lido(c.fonte); break;
        case configBASE::Padrao::Falso: break;
        }
        lidos.emplace_back(c.membro, valor);
        rs->addNew();
        rs->setValue(QStringLiteral("CODIGO"), Value::longInt(static_cast<std::int32_t>(c.codigo)));
        rs->setValue(QStringLiteral("FUNCIONARIO"), Value::longInt(0));
        rs->setValue(QStringLiteral("HABILITADO"), Value::boolean(valor));
        rs->update();
    }
    banco.commitTrans();
    rs->close();
}

void criarOutras(Database& banco) {
    banco.execute(QStringLiteral("CREATE TABLE TABELA_UNIDADE_NEGOCIO (CODIGO LONG, NOME TEXT(30))"));
    banco.execute(QStringLiteral("INSERT INTO TABELA_UNIDADE_NEGOCIO VALUES (1, 'LOJA CENTRO')"));
    banco.execute(QStringLiteral("INSERT INTO TABELA_UNIDADE_NEGOCIO VALUES (2, 'LOJA ZONA NORTE')"));
    banco.execute(QStringLiteral("CREATE TABLE TABELA_GRADE (CODIGO LONG)"));
    banco.execute(QStringLiteral("CREATE TABLE Tabela_Nota1 (NUMERO LONG, DIA DATETIME)"));

    banco.execute(QStringLiteral("CREATE TABLE Tabela_Fun (Codigo LONG, Nome TEXT(50), TemaNerim LONG)"));
    banco.execute(QStringLiteral("INSERT INTO Tabela_Fun VALUES (1, 'ADMINISTRADOR', 0)"));
    banco.execute(QStringLiteral("INSERT INTO Tabela_Fun VALUES (12, 'MARIA APARECIDA DA SILVA', 0)"));
    banco.execute(QStringLiteral("INSERT INTO Tabela_Fun VALUES (15, 'JOÃO CARLOS PEREIRA', NULL)"));
}

// One product: text codes, NCM, CEST and situations; currency bases and
// rates; the legal basis in the memo of the invoice notes.
struct Produto {
    const char* codigo;
    const char* descricao;
    const char* ncm;
    const char* cest;  // nullptr: Null
    const char* cstIcms;
    double baseIcms, aliqIcms, mva, mvaFe;
    const char* cstPisEntrada;
    double basePisEntrada, aliqPisEntrada, aliqCofinsEntrada;
    const char* cstPis;
    double basePis, aliqPis, aliqCofins;
    const char* observacao;  // nullptr: Null
    const char* natureza;    // nullptr: Null
    const char* beneficio;   // nullptr: Null
    double preco;
};

const char* const kBaseLegalCesta =
    "Redução da base de cálculo: RICMS/RS, Livro I, art, 23, XV (cesta básica de alimentos), carga tributária de 7%";

// What each product shows against the sandbox's catalogue (the company under
// Lucro Real, outside Simples Nacional):
const Produto kProdutos[] = {
    // Registered before the basic-basket reduction: NCM, ICMS, PIS/COFINS,
    // legal basis, revenue nature and benefit code all differ.
    {"7891000100011", "ARROZ BRANCO TIPO 1 5KG", "10063029", nullptr, "00", 100, 17, 0, 0, "50", 100, 1.65, 7.6, "01",
     100, 1.65, 7.6, nullptr, nullptr, nullptr, 27.90},
    // Every row equals the proposal: nothing to apply.
    {"7891000400036", "LEITE EM PÓ INTEGRAL 400G", "04022110", nullptr, "00", 100, 17, 0, 0, "73", 100, 0, 0, "06",
     100, 0, 0, nullptr, "111", nullptr, 21.50},
    // Up to date but for a CEST that the service leaves blank.
    {"7891000100028", "ARROZ PARBOILIZADO TIPO 1 5KG", "10063011", "1709900", "20", 41.1765, 17, 0, 0, "73", 100, 0,
     0, "06", 100, 0, 0, kBaseLegalCesta, "105", "RS020015", 26.40},
    // Tax substitution (CST 60), an old MVA; "&" in the name.
    {"7891000600023", "BISCOITO RECHEADO MORANGO & CHOCOLATE 130G", "19053100", "1705600", "60", 100, 17, 35, 48.5,
     "50", 100, 1.65, 7.6, "01", 100, 1.65, 7.6, nullptr, nullptr, nullptr, 3.79},
    // A six-digit CEST in the service; the product has it padded.
    {"7891000800010", "REFRIGERANTE COLA GARRAFA PET 2L", "22021000", "0300700", "60", 100, 17, 40, 52.1, "70", 100,
     0, 0, "04", 100, 0, 0, nullptr, "401", nullptr, 9.99},
    // Accents in the name; the PIS/COFINS rates of Lucro Presumido.
    {"7891000300015", "AÇÚCAR CRISTAL 5KG", "17019900", nullptr, "20", 41.1765, 17, 0, 0, "50", 100, 0.65, 3, "01",
     100, 0.65, 3, kBaseLegalCesta, nullptr, "RS020015", 22.90},
    {"7891000400012", "LEITE UHT INTEGRAL 1L", "04012010", nullptr, "20", 41.1765, 12, 0, 0, "73", 100, 0, 0, "06", 100,
     0, 0, nullptr, "110", "RS020015", 5.49},
    // A barcode the service does not know; its name holds "&".
    {"7899999000018", "ACHOCOLATADO LEITE & CACAU 400G", "18069000", nullptr, "00", 100, 17, 0, 0, "50", 100, 1.65,
     7.6, "01", 100, 1.65, 7.6, nullptr, nullptr, nullptr, 8.75},
};

Value textoOuNulo(const char* s) { return s ? Value(QString::fromUtf8(s)) : Value(); }

void criarTabelaProdutos(Database& banco) {
    banco.execute(QStringLiteral(
        "CREATE TABLE Tabela_Pro (CODIGO TEXT(20), Descricao TEXT(50), Unidade TEXT(6), Preco_Venda CURRENCY, "
        "Ativo YESNO, NCM TEXT(10), CEST TEXT(9), Situacao_Tributaria_ICM_Saida_NE TEXT(3), Base_ICM_Saida_NE CURRENCY, "
        "Aliquota_ICM_Saida_NE CURRENCY, Margem_Valor_Agregado CURRENCY, Margem_Valor_Agregado_FE CURRENCY, "
        "Situacao_Tributaria_PIS_Entrada TEXT(3), Base_PIS_Entrada CURRENCY, Aliquota_PIS_Entrada CURRENCY, "
        "Aliquota_Cofins_Entrada CURRENCY, Situacao_Tributaria_PIS TEXT(3), Base_PIS CURRENCY, Aliquota_PIS CURRENCY, "
        "Aliquota_Cofins CURRENCY, Observacao_nf MEMO, Codigo_Natureza_Receita_PIS_Cofins TEXT(10), "
        "Cod_Beneficio_Fiscal TEXT(10), CSOSN_Simples_NE TEXT(3))"));
    // The host finds its products by code.
    banco.execute(QStringLiteral("CREATE UNIQUE INDEX PrimaryKey ON Tabela_Pro (CODIGO) WITH PRIMARY"));
}

void criarProdutos(Database& banco) {
    criarTabelaProdutos(banco);
    auto rs = banco.openRecordset(QStringLiteral("Tabela_Pro"));
    banco.beginTrans();
    for (const Produto& p : kProdutos) {
        rs->addNew();
        const std::pair<const char*, Value> v[] = {
            {"CODIGO", Value(QString::fromUtf8(p.codigo))},
            {"Descricao", Value(QString::fromUtf8(p.descricao))},
            {"Unidade", Value("UN")},
            {"Preco_Venda", moeda(p.preco)},
            {"Ativo", Value::boolean(true)},
            {"NCM", Value(QString::fromUtf8(p.ncm))},
            {"CEST", textoOuNulo(p.cest)},
            {"Situacao_Tributaria_ICM_Saida_NE", Value(QString::fromUtf8(p.cstIcms))},
            {"Base_ICM_Saida_NE", moeda(p.baseIcms)},
            {"Aliquota_ICM_Saida_NE", moeda(p.aliqIcms)},
            {"Margem_Valor_Agregado", moeda(p.mva)},
            {"Margem_Valor_Agregado_FE", moeda(p.mvaFe)},
            {"Situacao_Tributaria_PIS_Entrada", Value(QString::fromUtf8(p.cstPisEntrada))},
            {"Base_PIS_Entrada", moeda(p.basePisEntrada)},
            {"Aliquota_PIS_Entrada", moeda(p.aliqPisEntrada)},
            {"Aliquota_Cofins_Entrada", moeda(p.aliqCofinsEntrada)},
            {"Situacao_Tributaria_PIS", Value(QString::fromUtf8(p.cstPis))},
            {"Base_PIS", moeda(p.basePis)},
            {"Aliquota_PIS", moeda(p.aliqPis)},
            {"Aliquota_Cofins", moeda(p.aliqCofins)},
            {"Observacao_nf", textoOuNulo(p.observacao)},
            {"Codigo_Natureza_Receita_PIS_Cofins", textoOuNulo(p.natureza)},
            {"Cod_Beneficio_Fiscal", textoOuNulo(p.beneficio)},
            {"CSOSN_Simples_NE", Value("102")},
        };
        for (const auto& [nome, valor] : v) rs->setValue(QString::fromUtf8(nome), valor);
        rs->update();
    }
    banco.commitTrans();
    rs->close();
}

// Products 1 to n of the generated catalogue, typed as the host types them.
void criarProdutosGerados(Database& banco, std::uint64_t n, std::uint64_t semente) {
    criarTabelaProdutos(banco);
    static const QStringList moedas = {
        "Base_ICM_Saida_NE", "Aliquota_ICM_Saida_NE", "Margem_Valor_Agregado", "Margem_Valor_Agregado_FE",
        "Base_PIS_Entrada",  "Aliquota_PIS_Entrada",  "Aliquota_Cofins_Entrada", "Base_PIS",
        "Aliquota_PIS",      "Aliquota_Cofins"};
    auto rs = banco.openRecordset(QStringLiteral("Tabela_Pro"));
    banco.beginTrans();
    for (std::uint64_t i = 1; i <= n; ++i) {
        const catalogo_gerado::ProdutoGerado g = catalogo_gerado::gerar(i, semente);
        rs->addNew();
        rs->setValue(QStringLiteral("Unidade"), Value("UN"));
        rs->setValue(QStringLiteral("Preco_Venda"), moeda(1.99 + static_cast<double>(i % 500) / 10));
        rs->setValue(QStringLiteral("Ativo"), Value::boolean(true));
        for (const auto& [coluna, texto] : g.loja) {
            const QString nome = QString::fromStdString(coluna);
            const QString valor = QString::fromStdString(texto);
            if (valor.isEmpty()) rs->setValue(nome, Value());
            else if (moedas.contains(nome)) rs->setValue(nome, moeda(valor.toDouble()));
            else rs->setValue(nome, Value(valor));
        }
        rs->update();
    }
    banco.commitTrans();
    rs->close();
}

// A stored answer as the history keeps it: one product fragment.
QString fragmento(const QString& aliquotaIcms, const QString& cbenef) {
    return QStringLiteral(
               "<Produto><ean>7891000100011</ean><nome>ARROZ BRANCO TIPO 1 5KG</nome><ncm>10063021</ncm><cest></cest>"
               "<cst_icms>20</cst_icms><base_icms>41.1765</base_icms><aliquota_icms>%1</aliquota_icms>"
               "<base_icms_varejo>41.1765</base_icms_varejo><aliquota_icms_varejo>%1</aliquota_icms_varejo>"
               "<perc_mva_rs>0.00</perc_mva_rs><perc_mva_outros>0.00</perc_mva_outros><cst_pis>73</cst_pis>"
               "<cst_cofins>06</cst_cofins><base_pis_cofins>100.00</base_pis_cofins>"
               "<aliquota_pis_real>0.00</aliquota_pis_real><aliquota_cofins_real>0.00</aliquota_cofins_real>"
               "<aliquota_pis_presumido>0.00</aliquota_pis_presumido>"
               "<aliquota_cofins_presumido>0.00</aliquota_cofins_presumido><natureza_operacao>105</natureza_operacao>"
               "<cbenef>%2</cbenef><csosn_icms>102</csosn_icms>"
               "<base_legal_icms>Reducao da base de calculo: RICMS/RS, Livro I, art. 23, XV</base_legal_icms></Produto>")
        .arg(aliquotaIcms, cbenef);
}

// Three consultations of the rice on earlier days: one applied, one that
// ended in a message only (by an employee no longer registered), one not
// applied.
void criarHistorico(Database& banco) {
    banco.execute(QStringLiteral(
        "CREATE TABLE Tabela_Pradex_Hist (Contador COUNTER, Codigo TEXT(20), funcionario LONG, Dia DATETIME, "
        "Atualizado YESNO, XML_Trib MEMO, MSG MEMO, Nome TEXT(50))"));
    const QDate hoje = QDate::currentDate();
    struct Linha {
        int diasAtras;
        QTime hora;
        int funcionario;
        bool atualizado;
        QString xml, msg;
    };
    const Linha linhas[] = {
        {9, QTime(9, 15, 2), 12, true, fragmento(QStringLiteral("18.00"), QStringLiteral("RS020015")), {}},
        {5, QTime(14, 40, 31), 99, false, {}, QStringLiteral("EAN ou Nome não localizado.")},
        {2, QTime(10, 5, 47), 15, false, fragmento(QStringLiteral("17.00"), QStringLiteral("RS020015")), {}},
    };
    auto rs = banco.openRecordset(QStringLiteral("Tabela_Pradex_Hist"));
    for (const Linha& l : linhas) {
        rs->addNew();
        rs->setValue(QStringLiteral("Codigo"), Value("7891000100011"));
        rs->setValue(QStringLiteral("funcionario"), Value::longInt(l.funcionario));
        rs->setValue(QStringLiteral("Dia"), Value::dateTime(QDateTime(hoje.addDays(-l.diasAtras), l.hora)));
        rs->setValue(QStringLiteral("Atualizado"), Value::boolean(l.atualizado));
        rs->setValue(QStringLiteral("XML_Trib"), l.xml.isEmpty() ? Value() : Value(l.xml));
        rs->setValue(QStringLiteral("MSG"), l.msg.isEmpty() ? Value() : Value(l.msg));
        rs->update();
    }
    rs->close();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList a = app.arguments().mid(1);
    QString caminho, senha = QStringLiteral("quintaxe");
    bool historico = false;
    std::uint64_t gerados = 0, semente = 1;
    const auto numero = [&](int& i, std::uint64_t& destino) {
        bool ok = false;
        if (i + 1 < a.size()) destino = a[++i].toULongLong(&ok);
        return ok;
    };
    for (int i = 0; i < a.size(); ++i) {
        if (a[i] == QStringLiteral("--historico")) historico = true;
        else if (a[i] == QStringLiteral("--senha") && i + 1 < a.size()) senha = a[++i];
        else if (a[i] == QStringLiteral("--gerado")) { if (!numero(i, gerados) || gerados == 0) return uso(); }
        else if (a[i] == QStringLiteral("--semente")) { if (!numero(i, semente)) return uso(); }
        else if (a[i].startsWith(u'-') || !caminho.isEmpty()) return uso();
        else caminho = a[i];
    }
    if (caminho.isEmpty()) return uso();
    if (QFileInfo::exists(caminho)) {
        erro(QStringLiteral("o arquivo %1 já existe; nada foi alterado.").arg(caminho));
        return 1;
    }
    try {
        DBEngine motor;
        auto banco = motor.createDatabase(caminho, senha);
        criarConfig(*banco);
        criarHabilita(*banco);
        criarOutras(*banco);
        if (gerados > 0) criarProdutosGerados(*banco, gerados, semente);
        else criarProdutos(*banco);
        if (historico) criarHistorico(*banco);
        banco->close();
    } catch (const EngineError& e) {
        erro(QStringLiteral("erro %1: %2").arg(e.numero()).arg(e.descricao()));
        return 1;
    }
    return 0;
}
