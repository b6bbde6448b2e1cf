// Second process of the busy-table tests: opens the file through the engine,
// keeps a write transaction open until its standard input closes. With a
// third argument "aberto" it only keeps the file open (another workstation).
#include "engine/engine.h"

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    try {
        nerim::db::DBEngine motor;
        auto db = motor.openDatabase(QString::fromLocal8Bit(argv[1]), false, false,
                                     QStringLiteral(";pwd=") + QString::fromLocal8Bit(argv[2]));
        const bool soAberto = argc > 3 && std::string(argv[3]) == "aberto";
        if (!soAberto) {
            db->beginTrans();
            db->execute(QStringLiteral("UPDATE TABELA_CONFIG SET MINHA_UN = MINHA_UN"));
        }
        std::cout << "segurando" << std::endl;
        std::string linha;
        while (std::getline(std::cin, linha)) {
        }
        if (!soAberto) db->rollback();
        db->close();
    } catch (const std::exception& e) {
        std::cout << "erro " << e.what() << std::endl;
        return 1;
    }
    return 0;
}
