#!/usr/bin/env bash
# Runs the SQL Server mode's tests (the data layer, the history, the
# configuration, the review) with every statement sent to the server written
# down, then reads each as T-SQL.
# Usage: coletar.sh DIR XVFB DATA_TESTS SERVICE_TESTS CONFIG_TESTS REVISAO_TESTS
set -u
dir=$1 xvfb=$2
shift 2
rm -rf "$dir"
mkdir -p "$dir"
export NERIM_TSQL_REGISTRO=$dir/enviados.sql
export QT_QPA_PLATFORM=offscreen
# The stand-in's refusals are sent on purpose not as T-SQL.
"$1" --gtest_filter='-Standin.FormasNaoEntendidas*' >"$dir/data.log" 2>&1 || { cat "$dir/data.log"; exit 1; }
"$xvfb" "$2" --gtest_filter='HistoricoSQLServer.*:HistoricoStandin.*' >"$dir/service.log" 2>&1 || { cat "$dir/service.log"; exit 1; }
"$3" >"$dir/config.log" 2>&1 || { cat "$dir/config.log"; exit 1; }
"$4" --gtest_filter='*SqlServer*:*SQLServer*' >"$dir/revisao.log" 2>&1 || { cat "$dir/revisao.log"; exit 1; }
exec /usr/bin/python3 "$(dirname "$0")/verificar.py" "$(dirname "$0")/aceitos.txt" "$NERIM_TSQL_REGISTRO"
