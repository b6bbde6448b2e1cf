#pragma once
// For the targets on the module's own routines: message boxes answered and
// counted without a screen, logs written to a folder that cannot exist (the
// error report then fails quietly instead of filling a disk), an ending that
// is a fault.
#include "platform/encerramento.h"
#include "platform/mensagens.h"
#include "base/sessao.h"

#include "fuzz_input.h"

#include <QTemporaryDir>

namespace nerim::fuzz {

struct MensagensContadas : plataforma::IMensagens {
    long mostradas = 0;
    QStringList textos;   // since the last reiniciar(), but the log's own failures
    int mostrar(const plataforma::Mensagem& m) override
    {
        ++mostradas;
        if (!m.texto.contains(QLatin1String("(mod_TratamentoErro.sub_Grava_Log)"))) textos << m.texto;
        return plataforma::respostaPadrao(m.estilo);
    }
};

struct Servico {
    QTemporaryDir dir;
    MensagensContadas* msgs = nullptr;
    QString pasta;

    Servico()
    {
        auto m = std::make_unique<MensagensContadas>();
        msgs = m.get();
        plataforma::definirMensagens(std::move(m));
        plataforma::definirEncerrador([](int codigo) { fail("the module ended", QString::number(codigo)); });
        pasta = dir.path() + QStringLiteral("/ausente/");
        qputenv("NERIMPRADEX_INI", (dir.path() + QStringLiteral("/NerimPradex.ini")).toLocal8Bit());
    }
    // Before each input: a clean session whose logs go nowhere.
    void reiniciar()
    {
        Sessao = {};
        Sessao.Pasta = pasta;
        msgs->textos.clear();
    }
};

} // namespace nerim::fuzz
