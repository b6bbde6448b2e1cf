#include "revisao/revisao.h"

#include "revisao/relatorio.h"

#include "base/instalacao.h"
#include "base/registro.h"
#include "base/sessao.h"
#include "base/utilitarios.h"
#include "base/vb.h"
#include "common/senhas.h"
#include "config/configbase.h"
#include "data/camada_basedados.h"
#include "permissoes/permissoes.h"
#include "platform/encerramento.h"
#include "platform/mensagens.h"
#include "platform/relogio.h"
#include "comparacao/linhas.h"
#include "service/historico.h"
#include "service/leitura_resposta.h"
#include "service/module_web.h"
#include "service/module_xml.h"
#include "service/selecao_produto.h"
#include "service/transporte_http.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

#include <unistd.h>

#include <chrono>
#include <deque>
#include <map>
#include <unordered_map>

namespace nerim::revisao {

using namespace std::chrono_literals;
using Relogio = std::chrono::steady_clock;

// ---- Painel ------------------------------------------------------------------

namespace {

qint64 agoraMs() { return std::chrono::duration_cast<std::chrono::milliseconds>(Relogio::now().time_since_epoch()).count(); }

QString duracao(qint64 segundos) {
    if (segundos >= 3600)
        return QStringLiteral("%1 h %2 min").arg(segundos / 3600).arg((segundos % 3600) / 60, 2, 10, QChar(u'0'));
    if (segundos >= 60) return QStringLiteral("%1 min %2 s").arg(segundos / 60).arg(segundos % 60, 2, 10, QChar(u'0'));
    return QStringLiteral("%1 s").arg(segundos);
}

} // namespace

Painel::Painel(std::FILE* saida, bool terminal) : saida_(saida), terminal_(terminal), inicio_(agoraMs()) {}

void Painel::escrever(const QString& texto) {
    const QByteArray b = texto.toUtf8();
    std::fwrite(b.constData(), 1, static_cast<size_t>(b.size()), saida_);
    std::fflush(saida_);
}

void Painel::mensagem(const QString& texto) {
    if (linhaViva_) escrever(QStringLiteral("\r\033[K"));
    linhaViva_ = false;
    // Messages carry the service's texts: no control character but the line
    // break reaches the terminal (an escape sequence could rewrite it).
    QStringList linhas = texto.split(u'\n');
    for (QString& l : linhas) l = SemControles(l);
    escrever(linhas.join(u'\n') + u'\n');
    ultimo_ = 0; // the live line comes back at once
}

void Painel::progresso(qsizetype feitos, qsizetype total, qsizetype falhas, bool agora) {
    const qint64 t = agoraMs();
    // A terminal's line is redrawn a few times a second; a log gets a line
    // every few seconds.
    if (!agora && t - ultimo_ < (terminal_ ? 200 : 5000)) return;
    ultimo_ = t;
    const double segundos = std::max<double>(0.001, static_cast<double>(t - inicio_) / 1000.0);
    const double ritmo = static_cast<double>(feitos) / segundos;
    QString linha = QStringLiteral("Revisão: %1/%2 (%3%) · %4/s · %5 %6")
                        .arg(feitos)
                        .arg(total)
                        .arg(total > 0 ? feitos * 100 / total : 100)
                        .arg(QString::number(ritmo, 'f', 1).replace(u'.', u','))
                        .arg(falhas)
                        .arg(falhas == 1 ? QStringLiteral("falha") : QStringLiteral("falhas"));
    if (feitos < total && ritmo > 0)
        linha += QStringLiteral(" · faltam ") + duracao(static_cast<qint64>(static_cast<double>(total - feitos) / ritmo));
    if (terminal_) {
        escrever(QStringLiteral("\r\033[K") + linha);
        linhaViva_ = true;
    } else {
        escrever(linha + u'\n');
    }
}

void Painel::terminar() {
    if (linhaViva_) escrever(QStringLiteral("\n"));
    linhaViva_ = false;
}

namespace {

// ---- Messages of the libraries -------------------------------------------------

// The routines' message boxes become lines on standard error, answered by
// their default button; the last text is kept to explain a product's failure.
// The same text over and over is said once, with how often it came.
class MensagensNoTerminal : public plataforma::IMensagens {
public:
    explicit MensagensNoTerminal(Painel& p) : painel_(p) {}
    ~MensagensNoTerminal() override { repetidas(); }
    int mostrar(const plataforma::Mensagem& m) override {
        ultima_ = m.texto;
        if (m.texto == anterior_) {
            ++repeticoes_;
        } else {
            repetidas();
            anterior_ = m.texto;
            painel_.mensagem(m.texto);
        }
        return plataforma::respostaPadrao(m.estilo);
    }
    void repetidas() {
        if (repeticoes_ > 0)
            painel_.mensagem(QStringLiteral("(a mesma mensagem mais %1 %2)")
                                 .arg(repeticoes_)
                                 .arg(repeticoes_ == 1 ? QStringLiteral("vez") : QStringLiteral("vezes")));
        repeticoes_ = 0;
    }
    void limpar() { ultima_.clear(); }
    QString ultima() const { return ultima_.simplified(); }

private:
    Painel& painel_;
    QString ultima_, anterior_;
    int repeticoes_ = 0;
};

const QString kContaRecusada = QStringLiteral("Usuário ou senha inválidos.");
constexpr int kTentativas = 4;                        // the first and three more
constexpr auto kPrimeiraEspera = 500ms;               // doubled at each try
constexpr int kFalhasDeRedeSeguidas = 10;             // then the service is taken for gone
constexpr qsizetype kLoteMaximo = 100;                // rows per commit
constexpr auto kLoteTempo = 100ms;
constexpr int kFalhasListadas = 50;
// Another program's lock on the host file is waited for this long (the
// window's own wait for a product's values) before the run gives up.
constexpr std::chrono::milliseconds kEsperaDoHistorico = 60s;

QString textoErro(const std::exception& e) {
    if (const auto* n = dynamic_cast<const ErroNumerado*>(&e)) return MensagemDeErro(n->numero(), n->descricao());
    return QString::fromLocal8Bit(e.what());
}

class Revisao {
public:
    Revisao(const Opcoes& o, std::atomic<bool>& interromper, Painel& painel, MensagensNoTerminal& msgs)
        : o_(o), interromper_(interromper), painel_(painel), msgs_(msgs) {}

    int executar();

private:
    bool preparar(QString& erro, int& status);
    bool lerSelecao(QString& erro);
    void consultar();
    void revisarHistorico();

    void concluido(ResultadoProduto r, bool aguardaGravacao = false);
    // Counted, not listed: the run stopped before it.
    void naoRevisado(qsizetype ordem);
    ResultadoProduto comparar(qsizetype ordem, const QString& codigo, const QString& xml, bool guardada);
    ResultadoProduto falha(qsizetype ordem, const QString& codigo, Desfecho d, const QString& mensagem);
    QString nomeDoProduto(const QString& codigo);

    // Rows of the history go in batches, each committed at once with the
    // products it answers: nothing reaches the report that is not stored.
    // False when another program's lock kept the batch from starting.
    bool abrirLote();
    void semLotes(const std::exception& e);
    void confirmarLote();
    bool loteVencido() const;

    const Opcoes& o_;
    std::atomic<bool>& interromper_;
    Painel& painel_;
    MensagensNoTerminal& msgs_;
    std::unique_ptr<Relatorio> relatorio_;
    QStringList codigos_;
    qsizetype feitos_ = 0;
    std::vector<std::pair<QString, QString>> falhasListadas_;
    QString parada_;          // why the run stopped before the end

    bool usarLotes_ = false;
    bool loteAberto_ = false;
    Relogio::time_point inicioLote_;
    std::vector<ResultadoProduto> pendentes_;

    int escolhasRecusadas_ = 0;  // answers with several products, none of this barcode
    bool historicoBloqueado_ = false;
};

ResultadoProduto Revisao::falha(qsizetype ordem, const QString& codigo, Desfecho d, const QString& mensagem) {
    ResultadoProduto r;
    r.ordem = ordem;
    r.codigo = codigo;
    r.desfecho = d;
    r.mensagem = mensagem;
    // Only the lists show a name.
    if (d == Desfecho::NaoEncontrado || d == Desfecho::Falhou || d == Desfecho::SemProposta) r.nome = nomeDoProduto(codigo);
    return r;
}

QString Revisao::nomeDoProduto(const QString& codigo) {
    QString nome;
    try {
        auto rs = BaseDados().CONSULTA_Carregar(QStringLiteral("Select Descricao From Tabela_Pro WHERE CODIGO = ") +
                                                    dados::EntreAspas(codigo),
                                                false, true, 270);
        if (rs && !rs->eof()) {
            const db::Value v = rs->value(QStringLiteral("Descricao"));
            if (!v.isNull()) nome = v.toText();
        }
        if (rs) rs->close();
    } catch (const std::exception&) {
        // Only the name is missing from the list.
    }
    return nome;
}

ResultadoProduto Revisao::comparar(qsizetype ordem, const QString& codigo, const QString& xml, bool guardada) {
    ResultadoProduto r;
    r.ordem = ordem;
    r.codigo = codigo;
    r.guardada = guardada;
    msgs_.limpar();
    // The window's own comparison, rules and formatting included.
    const std::unique_ptr<ClassLinhas> linhas = Func_Get_Obj_Linha_Grid(xml, codigo);
    if (!linhas) {
        r.desfecho = Desfecho::Falhou;
        r.mensagem = QStringLiteral("A comparação falhou: ") + msgs_.ultima();
        r.nome = nomeDoProduto(codigo);
        return r;
    }
    if (linhas->Count() >= 1) {
        const ClassLinha& nome = linhas->Item(1);
        r.nome = Trim(nome.Nerim).isEmpty() ? nome.Pradex : nome.Nerim;
    }
    bool algum = false;
    for (long i = kPrimeiraLinhaDaGrade; i <= linhas->Count(); ++i) {
        const ClassLinha l = LinhaComoNaGrade(linhas->Item(static_cast<short>(i)));
        const bool diferente = LinhaDiferente(l);
        algum = algum || diferente;
        r.linhas.push_back({l.Campo, l.Nerim, l.Pradex, diferente});
    }
    r.desfecho = algum ? Desfecho::Diferente : Desfecho::Igual;
    if (!algum) r.linhas.clear();
    return r;
}

void Revisao::naoRevisado(qsizetype ordem) {
    ResultadoProduto r;
    r.ordem = ordem;
    r.codigo = codigos_[ordem];
    r.desfecho = Desfecho::NaoConsultado;
    relatorio_->acrescentar(r);
}

void Revisao::concluido(ResultadoProduto r, bool aguardaGravacao) {
    ++feitos_;
    if (r.desfecho == Desfecho::Falhou && static_cast<int>(falhasListadas_.size()) < kFalhasListadas)
        falhasListadas_.emplace_back(r.codigo, r.mensagem);
    if (aguardaGravacao && loteAberto_) pendentes_.push_back(std::move(r));
    else relatorio_->acrescentar(r);
}

bool Revisao::abrirLote() {
    if (!usarLotes_ || loteAberto_) return true;
    try {
        // The write lock at once: a batch that read first would otherwise be
        // refused its writes, without any wait, once another program
        // (a consultation window) began writing in between.
        BaseDados().BancoDados()->beginTrans(true);
        loteAberto_ = true;
        inicioLote_ = Relogio::now();
    } catch (const ErroNumerado& e) {
        if (ErroDeBloqueio(e)) return false;
        semLotes(e);
    } catch (const std::exception& e) {
        semLotes(e);
    }
    return true;
}

void Revisao::semLotes(const std::exception& e) {
    // Row by row then: slower, as safe.
    usarLotes_ = false;
    painel_.mensagem(QStringLiteral("As gravações do histórico seguem uma a uma: ") + textoErro(e));
}

bool Revisao::loteVencido() const {
    return loteAberto_ &&
           (static_cast<qsizetype>(pendentes_.size()) >= kLoteMaximo || Relogio::now() - inicioLote_ >= kLoteTempo);
}

void Revisao::confirmarLote() {
    if (!loteAberto_) return;
    loteAberto_ = false;
    std::vector<ResultadoProduto> lote;
    lote.swap(pendentes_);
    try {
        BaseDados().BancoDados()->commitTrans();
    } catch (const std::exception& e) {
        const QString motivo = QStringLiteral("A gravação do histórico falhou: ") + textoErro(e);
        try {
            BaseDados().BancoDados()->rollback();
        } catch (const std::exception&) {
        }
        painel_.mensagem(motivo);
        // The row remembered for applying is gone with the batch.
        Historico_Nova_Consulta();
        // Nothing of the batch is stored: its products are asked again next time.
        for (ResultadoProduto& r : lote) {
            r.desfecho = Desfecho::Falhou;
            r.mensagem = motivo;
            r.linhas.clear();
            if (static_cast<int>(falhasListadas_.size()) < kFalhasListadas)
                falhasListadas_.emplace_back(r.codigo, r.mensagem);
        }
    }
    for (const ResultadoProduto& r : lote) relatorio_->acrescentar(r);
}

bool Revisao::lerSelecao(QString& erro) {
    QStringList lidos;
    if (o_.codigos.isEmpty()) {
        try {
            auto rs = BaseDados().CONSULTA_Carregar(
                QStringLiteral("Select CODIGO From Tabela_Pro Where CODIGO Is Not Null Order By CODIGO"), false, true, 270);
            if (!rs) throw ErroVB(91);
            for (; !rs->eof(); rs->moveNext()) lidos << rs->value(QStringLiteral("CODIGO")).toText();
            rs->close();
        } catch (const std::exception& e) {
            erro = QStringLiteral("Os produtos (Tabela_Pro) não puderam ser lidos: ") + textoErro(e);
            return false;
        }
    } else {
        QFile f;
        const bool entrada = o_.codigos == QStringLiteral("-");
        const bool aberto = entrada ? f.open(stdin, QIODevice::ReadOnly) : (f.setFileName(o_.codigos), f.open(QIODevice::ReadOnly));
        const QString nome = entrada ? QStringLiteral("a entrada padrão") : o_.codigos;
        if (!aberto) {
            erro = QStringLiteral("A lista de códigos ") + nome + QStringLiteral(" não pôde ser lida: ") + f.errorString();
            return false;
        }
        QByteArray bytes = f.readAll();
        if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString texto = utf8.decode(bytes);
        if (utf8.hasError()) {
            erro = QStringLiteral("A lista de códigos ") + nome + QStringLiteral(" não está em UTF-8.");
            return false;
        }
        for (QString linha : texto.split(u'\n')) {
            linha = linha.trimmed();
            if (!linha.isEmpty() && !linha.startsWith(u'#')) lidos << linha;
        }
    }
    // Codes are compared without letter case, as the database compares them.
    QSet<QString> vistos;
    for (const QString& c : std::as_const(lidos)) {
        if (Trim(c).isEmpty()) continue;
        const QString chave = c.toCaseFolded();
        if (vistos.contains(chave)) continue;
        vistos.insert(chave);
        codigos_ << c;
    }
    if (o_.desde) {
        QSet<QString> recentes;
        if (!Func_Codigos_Consultados_Desde(*o_.desde, recentes)) {
            erro = QStringLiteral("O histórico não pôde ser lido: ") + msgs_.ultima();
            return false;
        }
        QStringList restantes;
        for (const QString& c : std::as_const(codigos_))
            if (!recentes.contains(c.toCaseFolded())) restantes << c;
        codigos_ = restantes;
    }
    return true;
}

bool Revisao::preparar(QString& erro, int& status) {
    status = 1;
    const Instalacao& cfg = instalacao();
    if (!cfg.problema.isEmpty()) {
        erro = cfg.problema;
        return false;
    }
    Sessao = {};
    // The host always gives a whole path; a person may not.
    Sessao.Caminho_Base = QFileInfo(o_.base).absoluteFilePath();
    Sessao.Pasta = DerivarPasta(o_.base);
    Sessao.Funcionario = QString::number(o_.funcionario);
    Sessao.Numero_Funcionario = o_.funcionario;
    Sessao.Cliente = o_.cliente;
    Sessao.Conexao = Trim(o_.conexao).isEmpty() ? QStringLiteral(";pwd=") + valorDeConexao(cfg.senhaBancoPadrao) : u';' + o_.conexao;
    Sessao.Msg_Fechar = QStringLiteral("FECHAR PRADEX:");
    Sessao.Msg_Atualizar = QStringLiteral("ATUALIZAR PRADEX:");
    Sessao.Debugar = fExisteArquivo(CaminhoInstalacao(Sessao.Pasta, QStringLiteral("Dlls/Debugar.dll")));

    if (!o_.historico) {
        const auto conta = cfg.conta(o_.cliente);
        if (!conta) {
            erro = QStringLiteral("O cliente ") + o_.cliente + QStringLiteral(" não tem conta do serviço em ") +
                   caminhoInstalacao() + u'.';
            status = 2;
            return false;
        }
        if (cfg.servicoEndereco.isEmpty()) {
            erro = QStringLiteral("O endereço do serviço (Servico/Endereco) não está no arquivo de configurações ") +
                   caminhoInstalacao() + QStringLiteral(". A revisão não pode ser feita.");
            return false;
        }
        Config_Servico.Usuario = conta->usuario;
        Config_Servico.Senha = conta->senha;
        Config_Servico.URL = cfg.servicoEndereco + QStringLiteral("/webservices/wsProdutos.asmx");
        Config_Servico.SOAPAction = cfg.servicoNamespace + QStringLiteral("retornarInformacoesProdutoV3");
    }

    // Some routines of the data layer end the program on their own (after
    // their message); for the review that is a failed run, not a finished one.
    BaseDados();
    plataforma::aoEncerrar([] {
        std::fputs("nerim-revisao: a revisão parou antes do fim.\n", stderr);
        std::fflush(stderr);
        ::_exit(1);
    });
    try {
        BaseDados().BASE_Definir(Sessao.Caminho_Base, Sessao.Conexao, true, true, false, false, false, false);
    } catch (const std::exception& e) {
        erro = QStringLiteral("A base ") + o_.base + QStringLiteral(" não pôde ser aberta: ") + RemoverSenhas(textoErro(e));
        return false;
    }
    if (!BaseDados().BancoDados()) {
        erro = QStringLiteral("A base ") + o_.base + QStringLiteral(" não pôde ser aberta.");
        return false;
    }
    // Read before any batch: both may write their defaults.
    const bool lido = ComRegraDeFalha(QStringLiteral("Revisao.Preparar"), [&] {
        Sessao.Usa_Aliquota_Real = Func_Verifica_Habilitacao(9141, 0, false, true);
        ConfigBase();
    });
    if (!lido) {
        erro = QStringLiteral("A configuração da base não pôde ser lida: ") + msgs_.ultima();
        return false;
    }
    if (!o_.historico) Sub_Verifica_Tabela_Pradex();
    return lerSelecao(erro);
}

// ---- Consulting ------------------------------------------------------------------

struct EmVoo {
    qsizetype ordem = 0;
    QString codigo;
    QString pedido;          // the request document
    PedidoHttp http;
    int tentativas = 0;
};

// Worth another try: no answer (a time-out, a connection refused or cut), or
// a server error without the service's own fault (a 503 page, an empty 500).
bool repetir(const RespostaHttp& r) {
    if (FalhaPassageira(r)) return true;
    return r.concluida && r.status >= 500 &&
           Trim(Func_Valor_Tag_XML(QStringLiteral("faultstring"), Func_Decodificar_Resposta(r.corpo, r.tipoConteudo).texto))
               .isEmpty();
}

void Revisao::consultar() {
    QSet<QString> hoje;
    if (!Func_Codigos_Consultados_Hoje(hoje)) {
        // Without it, products answered today would be asked again.
        parada_ = QStringLiteral("O histórico de hoje não pôde ser lido: ") + msgs_.ultima();
        return;
    }
    usarLotes_ = BaseDados().TipoBancoDados == 0;

    // Several products for one barcode: the one with that barcode, if any
    // (nobody is there to choose).
    ganchoJanelaSelecaoProduto() = [this] {
        Produto_Escolhido = -1;
        for (qsizetype i = 0; i < Produtos_Resposta.size(); ++i)
            if (Trim(Func_Valor_Tag_XML(QStringLiteral("ean"), Produtos_Resposta[i])) == Trim(Sessao.Codigo)) {
                Produto_Escolhido = static_cast<short>(i + 1);
                return;
            }
        ++escolhasRecusadas_;
    };

    const int paralelo = o_.paralelo > 0 ? o_.paralelo : instalacao().revisaoParalelo;
    PostagensParalelas rede(paralelo);
    // A few waiting behind the running ones keep the connections busy while
    // this thread stores and compares.
    const qsizetype fila = 2 * paralelo;
    std::unordered_map<std::uint64_t, EmVoo> emVoo;
    std::multimap<Relogio::time_point, EmVoo> repeticoes;
    int falhasDeRede = 0;
    bool parar = false;

    const auto postar = [&](EmVoo v) {
        ++v.tentativas;
        const auto id = static_cast<std::uint64_t>(v.ordem);
        rede.postar(id, v.http);
        emVoo.emplace(id, std::move(v));
    };
    const auto pararAgora = [&](const QString& motivo) {
        if (parar) return;
        parar = true;
        parada_ = motivo;
        for (std::uint64_t id : rede.desistirDasNaoIniciadas()) {
            auto it = emVoo.find(id);
            concluido(falha(it->second.ordem, it->second.codigo, Desfecho::NaoConsultado, {}));
            emVoo.erase(it);
        }
        for (auto& [quando, v] : repeticoes) concluido(falha(v.ordem, v.codigo, Desfecho::NaoConsultado, {}));
        repeticoes.clear();
    };
    // Another program kept the history locked past the long wait: the window
    // would hold the row until the lock goes, but a review would pile up
    // answers it cannot store. It stops; what it could not store is asked
    // again on the next run.
    const auto pararNoBloqueio = [&](qsizetype ordem, const QString& codigo) {
        reiniciarEstadoDoHistorico();
        historicoBloqueado_ = true;
        concluido(falha(ordem, codigo, Desfecho::NaoConsultado, {}));
        pararAgora(QStringLiteral("O histórico de consultas está bloqueado por outro programa há mais de %1 segundos: a "
                                  "revisão parou. Rode de novo quando ele for liberado: o que já foi consultado hoje não "
                                  "é pedido outra vez.")
                       .arg(kEsperaDoHistorico.count() / 1000));
    };

    const auto tratar = [&](EmVoo& v, const RespostaHttp& http) {
        if (historicoBloqueado_) {
            // Nothing more can be stored: asked again on the next run.
            concluido(falha(v.ordem, v.codigo, Desfecho::NaoConsultado, {}));
            return;
        }
        if (v.tentativas < kTentativas && repetir(http) && !parar) {
            repeticoes.emplace(Relogio::now() + kPrimeiraEspera * (1 << (v.tentativas - 1)), std::move(v));
            return;
        }
        if (!http.concluida) {
            if (++falhasDeRede >= kFalhasDeRedeSeguidas)
                pararAgora(QStringLiteral("O serviço não responde (%1 produtos seguidos sem resposta: %2). Rode de novo "
                                          "quando ele voltar: o que já foi consultado hoje não é pedido outra vez.")
                               .arg(falhasDeRede)
                               .arg(http.erro));
        } else {
            falhasDeRede = 0;
        }
        if (!abrirLote()) {
            pararNoBloqueio(v.ordem, v.codigo);
            return;
        }
        Sessao.Codigo = v.codigo;
        Camada_BaseDados& b = BaseDados();
        b.RegistrosAfetados = 0;
        msgs_.limpar();
        const int recusadasAntes = escolhasRecusadas_;
        QString mensagem, falhaDaTroca;
        // Checked, stored and answered exactly as the consultation window's post.
        const QString resposta = Func_Tratar_Resposta_WebService(v.pedido, http, mensagem, &falhaDaTroca);
        if (Historico_Bloqueado_Na_Consulta()) {
            pararNoBloqueio(v.ordem, v.codigo);
            return;
        }
        const bool guardou = b.RegistrosAfetados > 0;
        const QString naoGuardou = QStringLiteral("A resposta não pôde ser gravada no histórico: ") + msgs_.ultima();

        if (http.concluida && (mensagem == kContaRecusada || http.status == 401 || http.status == 403)) {
            concluido(falha(v.ordem, v.codigo, Desfecho::NaoConsultado, {}));
            pararAgora(QStringLiteral("O serviço recusou a conta do cliente ") + o_.cliente + QStringLiteral(" (usuário ") +
                       Config_Servico.Usuario + QStringLiteral("): ") +
                       (mensagem.isEmpty() ? QStringLiteral("HTTP %1").arg(http.status) : mensagem) +
                       QStringLiteral(" Corrija a conta em ") + caminhoInstalacao() + u'.');
            return;
        }
        if (!http.concluida) {
            concluido(falha(v.ordem, v.codigo, Desfecho::Falhou, falhaDaTroca));
        } else if (mensagem == kNaoLocalizado) {
            if (guardou) concluido(falha(v.ordem, v.codigo, Desfecho::NaoEncontrado, mensagem), true);
            else concluido(falha(v.ordem, v.codigo, Desfecho::Falhou, naoGuardou));
        } else if (!Trim(mensagem).isEmpty()) {
            concluido(falha(v.ordem, v.codigo, Desfecho::Falhou, mensagem.simplified()));
        } else if (Trim(resposta).isEmpty()) {
            // Another status, or an answer that is no whole document.
            if (!falhaDaTroca.isEmpty())
                concluido(falha(v.ordem, v.codigo, Desfecho::Falhou, falhaDaTroca + u'.'));
            else if (escolhasRecusadas_ > recusadasAntes)
                concluido(falha(v.ordem, v.codigo, Desfecho::Falhou,
                                QStringLiteral("O serviço devolveu %1 produtos para este código e nenhum tem este código "
                                               "de barras.")
                                    .arg(Produtos_Resposta.size())));
            else if (guardou)
                concluido(falha(v.ordem, v.codigo, Desfecho::NaoEncontrado, QStringLiteral("O serviço respondeu sem produto.")),
                          true);
            else concluido(falha(v.ordem, v.codigo, Desfecho::Falhou, naoGuardou));
        } else if (!guardou) {
            concluido(falha(v.ordem, v.codigo, Desfecho::Falhou, naoGuardou));
        } else {
            // As the window: read from the chosen product as the service wrote
            // it, not from the result whose "&lt;"/"&gt;" are already brackets.
            concluido(comparar(v.ordem, v.codigo, XML_Consulta, false), true);
        }
    };

    // Two walks over the selection: the products to ask go to the network
    // first, and those answered earlier today are compared here while it
    // works.
    const qsizetype total = codigos_.size();
    const auto deHoje = [&](qsizetype i) { return hoje.contains(codigos_[i].toCaseFolded()); };
    qsizetype proximoNovo = 0, proximoDeHoje = 0;
    const auto avancar = [&](qsizetype& i, bool guardado) {
        while (i < total && deHoje(i) != guardado) ++i;
    };
    avancar(proximoNovo, false);
    avancar(proximoDeHoje, true);

    // Answered earlier today: that answer, no request, no new row.
    const auto reaproveitar = [&](qsizetype ordem) {
        const QString& codigo = codigos_[ordem];
        // Reads inside the batch too: one lock of the file for many.
        if (!abrirLote()) {
            pararNoBloqueio(ordem, codigo);
            return;
        }
        QString xml, mensagem;
        msgs_.limpar();
        const bool lido = Function_Consultar_EAN_Hist(xml, mensagem, codigo);
        if (!lido && msgs_.ultima().isEmpty())
            pararNoBloqueio(ordem, codigo);  // its only quiet failure: the lock
        else if (mensagem == kNaoLocalizado || (!Trim(mensagem).isEmpty() && Trim(xml).isEmpty()))
            concluido(falha(ordem, codigo, Desfecho::NaoEncontrado, mensagem));
        else if (!Trim(xml).isEmpty())
            concluido(comparar(ordem, codigo, xml, true));
        else
            concluido(falha(ordem, codigo, Desfecho::Falhou, QStringLiteral("A resposta de hoje não pôde ser lida: ") + msgs_.ultima()));
    };

    while (true) {
        if (interromper_ && !parar)
            pararAgora(QStringLiteral("Revisão interrompida: as consultas em andamento foram concluídas e gravadas. Rode de "
                                      "novo para continuar."));
        // Keep the queue full: due retries first, then the next products.
        while (!parar && static_cast<qsizetype>(emVoo.size()) < fila) {
            if (!repeticoes.empty() && repeticoes.begin()->first <= Relogio::now()) {
                EmVoo v = std::move(repeticoes.begin()->second);
                repeticoes.erase(repeticoes.begin());
                postar(std::move(v));
                continue;
            }
            if (proximoNovo >= total) break;
            const qsizetype ordem = proximoNovo++;
            avancar(proximoNovo, false);
            EmVoo v;
            v.ordem = ordem;
            v.codigo = codigos_[ordem];
            v.pedido = Func_Monta_XML_Para_Post_Pradex(Config_Servico.Usuario, Config_Servico.Senha, v.codigo, QString());
            QString erro;
            if (!Func_Preparar_Post_Pradex(Config_Servico.URL, Config_Servico.SOAPAction, v.pedido, v.http, erro)) {
                concluido(falha(ordem, v.codigo, Desfecho::Falhou, erro));
                continue;
            }
            postar(std::move(v));
        }
        int deHojeFeitos = 0;
        while (!parar && proximoDeHoje < total && deHojeFeitos < 32) {
            reaproveitar(proximoDeHoje++);
            avancar(proximoDeHoje, true);
            ++deHojeFeitos;
        }

        const bool semNovos = proximoNovo >= total && repeticoes.empty();
        if (emVoo.empty() && (parar || (semNovos && proximoDeHoje >= total))) break;

        auto prazo = 200ms;
        if (emVoo.empty()) confirmarLote();  // only retries wait: store what is done meanwhile
        if (!repeticoes.empty())
            prazo = std::clamp(std::chrono::duration_cast<std::chrono::milliseconds>(repeticoes.begin()->first - Relogio::now()),
                               0ms, 200ms);
        if (deHojeFeitos > 0) prazo = 0ms;  // more of them to compare
        for (PostagensParalelas::Concluida& c : rede.aguardar(prazo)) {
            auto it = emVoo.find(c.id);
            if (it == emVoo.end()) continue;
            EmVoo v = std::move(it->second);
            emVoo.erase(it);
            tratar(v, c.resposta);
        }
        if (loteVencido()) confirmarLote();
        painel_.progresso(feitos_, total, relatorio_->contagem().falhas + static_cast<qsizetype>(
            std::count_if(pendentes_.begin(), pendentes_.end(), [](const ResultadoProduto& r) { return r.desfecho == Desfecho::Falhou; })));
    }
    confirmarLote();
    ganchoJanelaSelecaoProduto() = nullptr;
    // What the run did not reach (it stopped).
    for (qsizetype i = std::min(proximoNovo, proximoDeHoje); i < total; ++i)
        if (i >= (deHoje(i) ? proximoDeHoje : proximoNovo)) naoRevisado(i);
}

// ---- From the history only ----------------------------------------------------------

void Revisao::revisarHistorico() {
    QHash<QString, long> ultimas;
    if (BaseDados().Existe_Tabela(QStringLiteral("Tabela_Pradex_Hist")) && !Func_Ultimas_Propostas(ultimas)) {
        parada_ = QStringLiteral("O histórico não pôde ser lido: ") + msgs_.ultima();
        return;
    }
    const qsizetype total = codigos_.size();
    qsizetype i = 0;
    for (; i < total; ++i) {
        if (interromper_) {
            parada_ = QStringLiteral("Revisão interrompida.");
            break;
        }
        const QString& codigo = codigos_[i];
        const auto it = ultimas.constFind(codigo.toCaseFolded());
        if (it == ultimas.constEnd()) {
            concluido(falha(i, codigo, Desfecho::SemProposta, QStringLiteral("Nenhuma consulta com proposta no histórico.")));
        } else {
            QString xml;
            bool aplicada = false;
            msgs_.limpar();
            if (!Func_Ler_Consulta(it.value(), xml, aplicada))
                concluido(falha(i, codigo, Desfecho::Falhou, QStringLiteral("A consulta guardada não pôde ser lida: ") + msgs_.ultima()));
            else if (aplicada) concluido(falha(i, codigo, Desfecho::Aplicada, {}));
            else concluido(comparar(i, codigo, xml, true));
        }
        painel_.progresso(feitos_, total, relatorio_->contagem().falhas);
    }
    for (; i < total; ++i) naoRevisado(i);
}

int Revisao::executar() {
    QString erro;
    int status = 1;
    if (!preparar(erro, status)) {
        painel_.mensagem(QStringLiteral("nerim-revisao: ") + erro);
        return status;
    }
    const QDateTime quando = plataforma::agora();
    QString html = o_.relatorio;
    if (html.isEmpty())
        html = CaminhoInstalacao(Sessao.Pasta, QStringLiteral("Revisao")) + QStringLiteral("/Revisao_") +
               quando.toString(QStringLiteral("yyyy-MM-dd")) + (o_.historico ? QStringLiteral("_historico") : QString()) +
               QStringLiteral(".html");
    relatorio_ = std::make_unique<Relatorio>(html, o_.csv);
    if (!relatorio_->abrir(erro)) {
        painel_.mensagem(QStringLiteral("nerim-revisao: o relatório não pode ser escrito: ") + erro);
        return 1;
    }
    relatorio_->definirTotal(codigos_.size());

    {
        EsperaDoBanco espera(static_cast<int>(kEsperaDoHistorico.count()));
        if (o_.historico) revisarHistorico();
        else consultar();
    }
    painel_.progresso(feitos_, codigos_.size(), relatorio_->contagem().falhas, true);
    painel_.terminar();
    msgs_.repetidas();

    Cabecalho c;
    c.base = o_.base;
    c.quando = quando;
    c.historico = o_.historico;
    c.funcionario = o_.funcionario;
    c.cliente = o_.cliente;
    c.interrupcao = parada_;
    const bool escrito = relatorio_->concluir(c, erro);

    const Contagem& n = relatorio_->contagem();
    for (const auto& [codigo, mensagem] : falhasListadas_) painel_.mensagem(QStringLiteral("falhou ") + codigo + QStringLiteral(": ") + mensagem);
    if (n.falhas > static_cast<qsizetype>(falhasListadas_.size()))
        painel_.mensagem(QStringLiteral("... e mais %1 falhas (veja o relatório).").arg(n.falhas - falhasListadas_.size()));
    if (!parada_.isEmpty()) painel_.mensagem(parada_);
    const auto q = [](qsizetype v, const char* um, const char* varios) {
        return QString::number(v) + u' ' + QString::fromUtf8(v == 1 ? um : varios);
    };
    QString resumo = q(n.total, "produto", "produtos") + QStringLiteral(": ") + q(n.iguais, "igual", "iguais") +
                     QStringLiteral(", ") + QString::number(n.diferentes) + QStringLiteral(" com diferenças, ");
    if (o_.historico)
        resumo += QString::number(n.semProposta) + QStringLiteral(" sem proposta guardada, ") +
                  q(n.aplicadas, "já aplicado", "já aplicados") + QStringLiteral(", ");
    else
        resumo += q(n.naoEncontrados, "não encontrado", "não encontrados") + QStringLiteral(", ");
    resumo += q(n.falhas, "falha", "falhas");
    if (n.naoConsultados > 0) resumo += QStringLiteral(", ") + q(n.naoConsultados, "não revisado", "não revisados");
    painel_.mensagem(resumo + u'.');
    if (!escrito) {
        painel_.mensagem(QStringLiteral("nerim-revisao: o relatório não pôde ser escrito: ") + erro);
        return 1;
    }
    painel_.mensagem(QStringLiteral("Relatório: ") + QFileInfo(html).absoluteFilePath());
    if (!o_.csv.isEmpty()) painel_.mensagem(QStringLiteral("CSV: ") + QFileInfo(o_.csv).absoluteFilePath());
    return n.falhas > 0 || n.naoConsultados > 0 || !parada_.isEmpty() ? 1 : 0;
}

} // namespace

int Revisar(const Opcoes& opcoes, std::atomic<bool>& interromper, Painel& painel) {
    auto mensagens = std::make_unique<MensagensNoTerminal>(painel);
    MensagensNoTerminal& msgs = *mensagens;
    auto antigas = plataforma::definirMensagens(std::move(mensagens));
    int status = 1;
    {
        Revisao r(opcoes, interromper, painel, msgs);
        status = r.executar();
    }
    LiberarBaseDados();
    plataforma::definirMensagens(std::move(antigas));
    return status;
}

} // namespace nerim::revisao
