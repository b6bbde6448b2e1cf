#pragma once
// A numbered error with a description, the way every routine of the module
// reports failures ("Ocorreu o erro " + number + " - " + description).
// The database engine raises it with its own numbers; the rest of the module
// raises it with the numbers of the VB runtime (5, 6, 9, 13 ...).
#include <QString>
#include <exception>
#include <string>

namespace nerim {

class ErroNumerado : public std::exception {
public:
    ErroNumerado(long numero, QString descricao)
        : numero_(numero), descricao_(std::move(descricao)),
          texto_(QString::number(numero_).toStdString() + " - " + descricao_.toStdString()) {}

    long numero() const noexcept { return numero_; }
    const QString& descricao() const noexcept { return descricao_; }
    const char* what() const noexcept override { return texto_.c_str(); }

private:
    long numero_;
    QString descricao_;
    std::string texto_;
};

} // namespace nerim
