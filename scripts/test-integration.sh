#!/usr/bin/env bash
# Runs the refresh recipes of docs/erp-load.md against real databases: --sqlite and the sqlite3 shell,
# the standard statements into PostgreSQL, the mysql dialect and NO_BACKSLASH_ESCAPES into
# MariaDB, each also into a table named by --table (a keyword, a schema-qualified name), a
# --vigente entry kept as written, and --odbc into all three through Debian's ODBC drivers.
# Every recipe runs under cron's LC_ALL=C and must print nothing, or cron would mail it every
# night. Each server is started here, on 127.0.0.1 at a free port, with its data in a
# temporary folder, run as the user nobody when started as root, and stopped at the end.
# Then every row must come back byte for
# byte. ctest runs it as DatabaseRefreshRecipes (about 20 s); it also runs alone:
#
#   scripts/test-integration.sh [BUILD_DIR]     (default: build)
#
# It installs nothing: without the servers and their clients it says which are missing and
# exits 77, which ctest counts as skipped (scripts/setup.sh --test --integration installs them;
# scripts/test.sh does so before it runs the tests).
set -euo pipefail
# cron's locale, under which a client's default character set double-encodes accents.
export LC_ALL=C
cd "$(dirname "$0")/.."
build=${1:-build}
missing=()
for tool in sqlite3 psql mariadb mariadbd mariadb-install-db mariadb-admin; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
compgen -G '/usr/lib/postgresql/*/bin/initdb' >/dev/null || missing+=(initdb)
for driver in psqlodbcw.so libmaodbc.so libsqlite3odbc.so; do
  [[ -e /usr/lib/x86_64-linux-gnu/odbc/$driver ]] || missing+=("$driver")
done
if ((${#missing[@]})); then
  echo "skipped: not installed: ${missing[*]} (scripts/setup.sh --test --integration installs them)"
  exit 77
fi
[[ -x $build/app/rolvane-cli ]] || scripts/build.sh "$build"
cli=$(realpath "$build/app/rolvane-cli")
genpage=$(realpath "$build/bench/rolvane-genpage")

work=$(mktemp -d /tmp/rolvane-integration-XXXXXX)
chmod 755 "$work"
pids=()
cleanup() {
  if mountpoint -q "$work/disk" 2>/dev/null; then umount -l "$work/disk" || true; fi
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# The servers refuse to run as root: they run as nobody, in folders nobody owns.
as_server() {
  if ((EUID == 0)); then runuser -u nobody -- "$@"; else "$@"; fi
}
server_dir() {
  mkdir -p "$1"
  if ((EUID == 0)); then chown nobody "$1"; fi
}
free_port() {
  /usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

passed=0
failed=0
check() {  # check NAME WANT_FILE GOT_FILE
  if diff <(sort "$2") <(sort "$3") >"$work/diff"; then
    echo "ok   $1 ($(wc -l <"$2") rows)"
    passed=$((passed + 1))
  else
    echo "FAIL $1"
    head -20 "$work/diff"
    failed=$((failed + 1))
  fi
}

# The page: descriptions that break careless SQL, then a few thousand generated rows.
cell() { printf '<td><p class="Tabelajustificado">%s</p></td>' "$1"; }
row() { printf '<tr>%s%s%s%s</tr>\n' "$(cell 1)" "$(cell "$1")" "$(cell "$2")" "$(cell "$3")"; }
{
  printf '<html><body><table>\n'
  row CEST NCM/SH 'Descrição'
  row 01.001.00 '0311.19' "Tubos \"A\"; d'água e conexões"
  row 01.002.00 '3815.12.10<br>3815.19.00' "x\\'); DELETE FROM CEST; #"
  row 01.003.00 '39' 'termina com barra \'
  row 01.004.00 '4016.93.00' 'Fios 😀 ação, 50% — ok \\ \n %s'
  # A description far longer than any real one (and than a driver's read buffer), accents
  # and a pair astride every boundary.
  row 01.005.00 '8708.29.99' "$(for _ in $(seq 2500); do printf 'açã😀 '; done)"
  printf '</table>\n'
  "$genpage" 3000
  printf '</body></html>\n'
} >"$work/page.html"
"$cli" --input "$work/page.html" >"$work/want.csv"
# The table in force with an NCM entry kept as written, longer than any code.
sed 's/Capítulo 84 (parte)/Capítulo 84, exceto as posições 8401 a 8405 e 8407.10 (parte)/' \
  tests/fixtures/vigente/unreadable_chapter.html >"$work/vigente.html"
"$cli" --vigente --input "$work/vigente.html" >"$work/want-vigente.csv" 2>/dev/null
# A page of the council's shapes, whose history holds every status.
cp tests/fixtures/vigente/november_2026_page.html "$work/november.html"
cd "$work"

# quiet NAME OUTPUT_FILE: a recipe that printed more than the line of what changed since
# yesterday's file fails
quiet() {
  if grep -v '^CEST: ' "$2" >"$2.rest"; then
    echo "FAIL $1 printed:"
    head -5 "$2.rest"
    failed=$((failed + 1))
  fi
}

echo "== SQLite"
# --sqlite, and the sqlite3 shell's recipe, each twice.
for run in 1 2; do
  "$cli" --input page.html --sqlite erp.db
  "$cli" --input page.html --format sql --output cest.sql &&
    { echo 'CREATE TABLE IF NOT EXISTS CEST (CEST TEXT, NCM TEXT, CONTEUDO TEXT);'
      echo 'BEGIN;'; echo 'DELETE FROM CEST;'; cat cest.sql; echo 'COMMIT;'; } |
    sqlite3 -bail shell.db
done
sqlite3 erp.db "SELECT CEST || ';' || NCM || ';' || CONTEUDO FROM CEST" >got-sqlite.csv
check "SQLite: --sqlite, run twice" want.csv got-sqlite.csv
sqlite3 shell.db "SELECT CEST || ';' || NCM || ';' || CONTEUDO FROM CEST" >got-shell.csv
check "SQLite: the sqlite3 shell's recipe, run twice" want.csv got-shell.csv
# A keyword as --table, into --sqlite and through the shell.
"$cli" --input page.html --sqlite erp.db --table select
sqlite3 erp.db "SELECT CEST || ';' || NCM || ';' || CONTEUDO FROM \"select\"" >got-sqlite-select.csv
check "SQLite: --sqlite --table select" want.csv got-sqlite-select.csv
"$cli" --input page.html --format sql --table main.select --output cest-select.sql &&
  { echo 'CREATE TABLE IF NOT EXISTS "select" (CEST TEXT, NCM TEXT, CONTEUDO TEXT);'
    echo 'BEGIN;'; echo 'DELETE FROM "select";'; cat cest-select.sql; echo 'COMMIT;'; } |
  sqlite3 -bail shell.db
sqlite3 shell.db "SELECT CEST || ';' || NCM || ';' || CONTEUDO FROM \"select\"" >got-shell-select.csv
check "SQLite: --format sql --table main.select through the shell" want.csv got-shell-select.csv

echo "== PostgreSQL"
pgbin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)
server_dir "$work/pg"
server_dir "$work/pgsock"
pgport=$(free_port)
as_server "$pgbin/initdb" -D "$work/pg" -U postgres -E UTF8 --locale=C.UTF-8 -A trust >"$work/initdb.log"
as_server "$pgbin/pg_ctl" -D "$work/pg" -l "$work/pg/server.log" -w \
  -o "-c listen_addresses=127.0.0.1 -p $pgport -k $work/pgsock" start >/dev/null
pids+=("$(head -1 "$work/pg/postmaster.pid")")
export PGHOST=127.0.0.1 PGPORT=$pgport PGUSER=postgres
psql -q -d postgres -c 'CREATE DATABASE erp'

# docs/erp-load.md's recipe, twice: the second run replaces the rows of the first, and the second
# CREATE TABLE IF NOT EXISTS is the one whose NOTICE cron would mail.
for run in 1 2; do
  {
    psql -q -d erp -c 'SET client_min_messages = warning; CREATE TABLE IF NOT EXISTS CEST (CEST TEXT, NCM TEXT, CONTEUDO TEXT);'
    "$cli" --input page.html --format sql --output cest.sql &&
      { echo 'DELETE FROM CEST;'; cat cest.sql; } |
      PGCLIENTENCODING=UTF8 psql -q -v ON_ERROR_STOP=1 -1 -d erp
  } >recipe.out 2>&1 </dev/null
  quiet "PostgreSQL: the recipe, run $run" recipe.out
done
psql -q -At -d erp -c "SELECT CEST || ';' || NCM || ';' || CONTEUDO FROM CEST" >got-pg.csv
check "PostgreSQL: standard statements, loaded twice" want.csv got-pg.csv

# Quoted names: a keyword, and a schema's table.
psql -q -d erp -c 'CREATE TABLE "select" (CEST TEXT, NCM TEXT, CONTEUDO TEXT); CREATE SCHEMA erp; CREATE TABLE erp.cest (CEST TEXT, NCM TEXT, CONTEUDO TEXT);'
for table in select erp.cest; do
  "$cli" --input page.html --format sql --table "$table" --output "cest-$table.sql"
  PGCLIENTENCODING=UTF8 psql -q -v ON_ERROR_STOP=1 -1 -d erp -f "cest-$table.sql"
done
psql -q -At -d erp -c "SELECT CEST || ';' || NCM || ';' || CONTEUDO FROM \"select\"" >got-pg-select.csv
check "PostgreSQL: --table select" want.csv got-pg-select.csv
psql -q -At -d erp -c "SELECT CEST || ';' || NCM || ';' || CONTEUDO FROM erp.cest" >got-pg-schema.csv
check "PostgreSQL: --table erp.cest" want.csv got-pg-schema.csv

# A failed run leaves the table as it was: the job stops before psql.
if "$cli" --input /dev/null --format sql --output cest.sql 2>failed.err; then
  echo "FAIL an empty page succeeded"
  failed=$((failed + 1))
fi
psql -q -At -d erp -c "SELECT CEST || ';' || NCM || ';' || CONTEUDO FROM CEST" >got-pg.csv
check "PostgreSQL: table kept after a failed run" want.csv got-pg.csv

echo "== MariaDB"
server_dir "$work/my"
myport=$(free_port)
owner=()
((EUID == 0)) && owner=(--user=nobody)
mariadb-install-db --no-defaults --datadir="$work/my" "${owner[@]}" \
  --auth-root-authentication-method=normal --skip-test-db >"$work/install-db.log" 2>&1
as_server mariadbd --no-defaults --datadir="$work/my" --skip-networking=0 \
  --bind-address=127.0.0.1 --port="$myport" --socket="$work/my/mysqld.sock" \
  --pid-file="$work/my/mysqld.pid" --log-error="$work/my/server.log" \
  </dev/null >"$work/mariadbd.out" 2>&1 &
for _ in $(seq 300); do
  mariadb-admin --no-defaults --socket="$work/my/mysqld.sock" -uroot ping >/dev/null 2>&1 && break
  sleep 0.1
done
# The server's own pid, not that of the shell or runuser before it.
pids+=("$(cat "$work/my/mysqld.pid")")
mariadb --no-defaults --socket="$work/my/mysqld.sock" -uroot -e \
  "CREATE DATABASE erp CHARACTER SET utf8mb4; CREATE USER rolvane@'127.0.0.1'; GRANT ALL ON erp.* TO rolvane@'127.0.0.1';"
maria() { mariadb --no-defaults --default-character-set=utf8mb4 -h127.0.0.1 -P"$myport" -urolvane erp "$@"; }

# docs/erp-load.md's recipe under cron's locale, twice; the server's default sql_mode reads
# backslashes as escapes, which the mysql dialect doubles.
for run in 1 2; do
  {
    maria -e 'CREATE TABLE IF NOT EXISTS CEST (CEST TEXT, NCM TEXT, CONTEUDO TEXT) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin;'
    "$cli" --input page.html --format sql --sql-dialect mysql --output cest-mysql.sql &&
      { echo 'START TRANSACTION;'; echo 'DELETE FROM CEST;'; cat cest-mysql.sql; echo 'COMMIT;'; } |
      maria
  } >recipe.out 2>&1 </dev/null
  quiet "MariaDB: the recipe, run $run" recipe.out
done
maria -N -B -r -e "SELECT CONCAT_WS(';', CEST, NCM, CONTEUDO) FROM CEST" >got-my.csv
check "MariaDB: mysql dialect, loaded twice" want.csv got-my.csv

# The same table takes the table in force, whose kept NCM entries are longer than a code.
"$cli" --vigente --input vigente.html --format sql --sql-dialect mysql --output cest-vigente.sql 2>/dev/null
{ echo 'START TRANSACTION;'; echo 'DELETE FROM CEST;'; cat cest-vigente.sql; echo 'COMMIT;'; } | maria
maria -N -B -r -e "SELECT CONCAT_WS(';', CEST, NCM, CONTEUDO) FROM CEST" >got-my-vigente.csv
check "MariaDB: --vigente with an NCM entry kept as written" want-vigente.csv got-my-vigente.csv

# The standard statements (cest.sql, the window's) with NO_BACKSLASH_ESCAPES, as docs/erp-load.md
# prints it.
maria -e 'DELETE FROM CEST'
mariadb --no-defaults -h127.0.0.1 -P"$myport" -urolvane --default-character-set=utf8mb4 \
  --init-command="SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')" erp <cest.sql
maria -N -B -r -e "SELECT CONCAT_WS(';', CEST, NCM, CONTEUDO) FROM CEST" >got-my-nbe.csv
check "MariaDB: standard statements with NO_BACKSLASH_ESCAPES" want.csv got-my-nbe.csv

# Quoted names: a keyword in the database's own schema, named with it.
maria -e 'CREATE TABLE `select` (CEST TEXT, NCM TEXT, CONTEUDO TEXT) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin;'
"$cli" --input page.html --format sql --sql-dialect mysql --table erp.select --output cest-my-select.sql
maria <cest-my-select.sql
maria -N -B -r -e 'SELECT CONCAT_WS(";", CEST, NCM, CONTEUDO) FROM `select`' >got-my-select.csv
check "MariaDB: --table erp.select" want.csv got-my-select.csv

# The standard statements under the same default sql_mode are what the dialect is for: the
# crafted description there must not load as the page wrote it.
maria -e 'CREATE TABLE CEST_STD (CEST TEXT, NCM TEXT, CONTEUDO TEXT) CHARACTER SET utf8mb4;'
sed 's/^INSERT INTO CEST /INSERT INTO CEST_STD /' cest.sql | maria >/dev/null 2>&1 || true
maria -N -B -r -e "SELECT CONCAT_WS(';', CEST, NCM, CONTEUDO) FROM CEST_STD" >got-std.csv
if diff -q <(sort want.csv) <(sort got-std.csv) >/dev/null; then
  echo "FAIL standard statements loaded unchanged under MariaDB's default sql_mode (the check is void)"
  failed=$((failed + 1))
else
  echo "ok   MariaDB: standard statements do not load unchanged there, as docs/erp-load.md warns"
  passed=$((passed + 1))
fi

echo "== ODBC"
# The same servers through their Debian ODBC drivers, and SQLite through its own; the drivers
# and DSNs come from files here, not from /etc. Every load runs under cron's LC_ALL=C.
odbclib=/usr/lib/x86_64-linux-gnu/odbc
mkdir -p "$work/odbc"
printf '[PostgreSQL Unicode]\nDriver=%s\n[MariaDB Unicode]\nDriver=%s\n' \
  "$odbclib/psqlodbcw.so" "$odbclib/libmaodbc.so" >"$work/odbc/odbcinst.ini"
printf '[erp-pg]\nDriver=PostgreSQL Unicode\nServername=127.0.0.1\nPort=%s\nDatabase=erp\nUsername=postgres\n[erp-maria]\nDriver=MariaDB Unicode\nServer=127.0.0.1\nPort=%s\nDatabase=erp\nUser=rolvane\n' \
  "$pgport" "$myport" >"$work/odbc/odbc.ini"
export ODBCSYSINI=$work/odbc ODBCINI=$work/odbc/odbc.ini
mariadb --no-defaults --socket="$work/my/mysqld.sock" -uroot -e \
  "CREATE USER fiscal@'127.0.0.1' IDENTIFIED BY 'S3gr3d0-noturno'; GRANT ALL ON erp.* TO fiscal@'127.0.0.1';"
psql -q -d erp -c 'CREATE SCHEMA fiscal; CREATE TABLE produtos (id serial, cest text, ncm text, conteudo text);'
psql -q -d erp -c "INSERT INTO produtos (cest) VALUES ('da ERP')"
# The second load's summary: nothing changed (counts in groups of three digits).
rows=$(wc -l <want.csv | sed -E ':a;s/^([0-9]+)([0-9]{3})/\1 \2/;ta')
same="CEST: 0 entradas novas, 0 removidas, 0 descrições alteradas (de $rows para $rows)"

pg_rows() { psql -q -At -d erp -c "SELECT CEST || ';' || NCM || ';' || CONTEUDO FROM $1"; }
maria_rows() { maria -N -B -r -e "SELECT CONCAT_WS(';', CEST, NCM, CONTEUDO) FROM $1"; }
sqlite_rows() { sqlite3 odbc.db "SELECT CEST || ';' || NCM || ';' || CONTEUDO FROM $1"; }
# odbc_load NAME CONNECTION READER: twice (replace, not append), then a failing page.
odbc_load() {
  local name=$1 conn=$2 reader=$3
  for run in 1 2; do
    LC_ALL=C "$cli" --input page.html --odbc "$conn" 2>odbc.err || cat odbc.err
  done
  if [[ $(cat odbc.err) != "$same" ]]; then
    echo "FAIL ODBC $name: the second load's summary: $(cat odbc.err)"
    failed=$((failed + 1))
  fi
  $reader CEST >got-odbc.csv
  check "ODBC $name: loaded twice" want.csv got-odbc.csv
  if LC_ALL=C "$cli" --input /dev/null --odbc "$conn" 2>odbc.err; then
    echo "FAIL ODBC $name: an empty page succeeded"
    failed=$((failed + 1))
  fi
  $reader CEST >got-odbc.csv
  check "ODBC $name: table kept after a failed run" want.csv got-odbc.csv
}
odbc_load PostgreSQL "DSN=erp-pg" pg_rows
odbc_load MariaDB "DSN=erp-maria" maria_rows
odbc_load SQLite "Driver=$odbclib/libsqlite3odbc.so;Database=$work/odbc.db" sqlite_rows

# The table in force with its segments, into a schema-qualified table the program creates,
# the connection string from the environment.
"$cli" --input page.html --vigente --segmento --digits >want-vigente.csv
for run in 1 2; do
  ROLVANE_ODBC="DSN=erp-pg" LC_ALL=C "$cli" --input page.html --vigente --segmento --digits \
    --odbc --table fiscal.Cest_Vigente 2>odbc.err || cat odbc.err
done
psql -q -At -d erp -c "SELECT CEST || ';' || NCM || ';' || CONTEUDO || ';' || SEGMENTO FROM fiscal.\"Cest_Vigente\"" >got-vigente.csv
check "ODBC PostgreSQL: --vigente --segmento --digits into fiscal.\"Cest_Vigente\", twice" \
  want-vigente.csv got-vigente.csv

# The history of the table in force into its own table, CEST_HISTORICO, twice, read back
# field by field against the plain CSV of the same history.
hist_fields="anexo, item, cest, ncm, descricao, situacao, inicio, fim, ato, segmento_codigo, segmento"
"$cli" --input november.html --vigente-em 2026-12-01 --historico >want-hist.csv 2>/dev/null
for dsn in erp-pg erp-maria; do
  for run in 1 2; do
    LC_ALL=C "$cli" --input november.html --vigente-em 2026-12-01 --historico \
      --odbc "DSN=$dsn" >/dev/null 2>odbc.err || cat odbc.err
  done
done
psql -q -At -d erp -c "SELECT concat_ws(';', ${hist_fields}) FROM CEST_HISTORICO" >got-hist.csv
check "ODBC PostgreSQL: --historico into CEST_HISTORICO, twice" want-hist.csv got-hist.csv
maria -N -B -r -e "SELECT CONCAT_WS(';', ${hist_fields}) FROM CEST_HISTORICO" >got-hist.csv
check "ODBC MariaDB: --historico into CEST_HISTORICO, twice" want-hist.csv got-hist.csv

# An ERP's own table is never emptied; a password never shows.
if "$cli" --input page.html --odbc "DSN=erp-pg" --table produtos 2>odbc.err ||
  ! grep -q "nada foi apagado" odbc.err ||
  [[ $(psql -q -At -d erp -c 'SELECT count(*) FROM produtos') != 1 ]]; then
  echo "FAIL ODBC: a table with other columns: $(cat odbc.err)"
  failed=$((failed + 1))
else
  echo "ok   ODBC: a table with other columns is refused and keeps its rows"
  passed=$((passed + 1))
fi
"$cli" --input page.html --odbc "DSN=erp-maria;UID=fiscal;PWD={S3gr3d0-noturno}" \
  --table erp.cest_nfe 2>odbc.err || cat odbc.err
maria_rows cest_nfe >got-odbc.csv
check "ODBC MariaDB: a password in braces, a database-qualified table" want.csv got-odbc.csv
if "$cli" --input page.html --odbc "DSN=erp-maria;UID=fiscal;PWD=S3gr3d0-errado" 2>odbc.err ||
  grep -q "S3gr3d0" odbc.err ||
  ! grep -q "conectar: o usuário ou a senha foram recusados; a cadeia é DSN=erp-maria;UID=fiscal;PWD=\*\*\*; o driver diz: \[28000\]" odbc.err; then
  echo "FAIL ODBC: a refused password shows, or the failure is not told:"
  cat odbc.err
  failed=$((failed + 1))
else
  echo "ok   ODBC: a refused password is masked in the message"
  passed=$((passed + 1))
fi

# What changed since the last load: one description, one NCM code (one entry gone, one new).
sed -e 's/termina com barra/acaba com barra/' -e 's#0311\.19#0311.20#' page.html >page2.html
LC_ALL=C "$cli" --input page2.html --odbc "DSN=erp-pg" --diferencas mudancas.jsonl 2>odbc.err
status3=$(LC_ALL=C "$cli" --input page2.html --odbc "DSN=erp-pg" --sem-mudanca-sai-3 2>/dev/null; echo $?)
if [[ $(cat odbc.err) == "CEST: 1 entrada nova, 1 removida, 1 descrição alterada (de $rows para $rows)" &&
  $(wc -l <mudancas.jsonl) == 3 && $status3 == 3 ]] &&
  grep -qF '{"mudanca":"alterada","cest":"01.003.00","ncm":"39","descricao":"acaba com barra \\","descricao_anterior":"termina com barra \\"}' mudancas.jsonl; then
  echo "ok   ODBC PostgreSQL: the changes since the last load, and exit 3 when there are none"
  passed=$((passed + 1))
else
  echo "FAIL ODBC: the changes since the last load (exit $status3)"
  cat odbc.err mudancas.jsonl
  failed=$((failed + 1))
fi

echo "== What a load commits is what it checked"
ok() { echo "ok   $1"; passed=$((passed + 1)); }
bad() { echo "FAIL $1"; shift; for f in "$@"; do head -5 "$f"; done; failed=$((failed + 1)); }
sqlite_odbc="Driver=$odbclib/libsqlite3odbc.so;Database=$work/odbc.db"

# Tables that cannot hold the page as it is: refused before anything is deleted, or read back
# different and rolled back, each naming the column and its type.
psql -q -d erp -c "CREATE TABLE tipo_big (CEST bigint, NCM bigint, CONTEUDO text); INSERT INTO tipo_big VALUES (1, 2, 'ontem');
  CREATE TABLE tipo_char (CEST char(12), NCM char(12), CONTEUDO text); INSERT INTO tipo_char VALUES ('ontem', 'ontem', 'ontem');
  CREATE TABLE tipo_curta (CEST varchar(12), NCM varchar(12), CONTEUDO varchar(300)); INSERT INTO tipo_curta VALUES ('ontem', 'ontem', 'ontem');
  CREATE TABLE tipo_255 (CEST varchar(255), NCM varchar(255), CONTEUDO varchar(255)); INSERT INTO tipo_255 VALUES ('ontem', 'ontem', 'ontem')"
maria -e "CREATE TABLE tipo_big (CEST bigint, NCM bigint, CONTEUDO text); INSERT INTO tipo_big VALUES (1, 2, 'ontem');
  CREATE TABLE tipo_curta (CEST varchar(12), NCM varchar(12), CONTEUDO varchar(300)) CHARACTER SET utf8mb4; INSERT INTO tipo_curta VALUES ('ontem', 'ontem', 'ontem')"
sqlite3 odbc.db "CREATE TABLE tipo_int (CEST INTEGER, NCM INTEGER, CONTEUDO TEXT); INSERT INTO tipo_int VALUES (1, 2, 'ontem')"
while IFS='|' read -r name reader table conn extra want row; do
  st=0
  # shellcheck disable=SC2086 # $extra: none or one option
  LC_ALL=C "$cli" --input page.html --odbc "$conn" --table "$table" $extra 2>odbc.err || st=$?
  if [[ $st == 1 ]] && grep -qF "$want" odbc.err && [[ $($reader "$table") == "$row" ]]; then
    ok "ODBC $name: refused, the table kept"
  else
    bad "ODBC $name (exit $st)" odbc.err
  fi
done <<CASES
MariaDB bigint columns|maria_rows|tipo_big|DSN=erp-maria|--digits|a coluna CEST é bigint, que não guarda um texto como ele é (0628 viraria 628): use um tipo de texto (varchar, text); nada foi apagado|1;2;ontem
PostgreSQL bigint columns|pg_rows|tipo_big|DSN=erp-pg|--digits|a coluna cest é int8, que não guarda um texto|1;2;ontem
SQLite INTEGER columns|sqlite_rows|tipo_int|$sqlite_odbc|--digits|a coluna CEST é INTEGER, que não guarda um texto|1;2;ontem
PostgreSQL char(12), which pads|pg_rows|tipo_char|DSN=erp-pg||conferir o que foi gravado em "tipo_char": CEST 01.001.00, NCM 0311.19: cest 01.001.00 foi gravado como "01.001.00   ": a coluna cest é char(12); nada foi gravado, a tabela ficou como estava|ontem;ontem;ontem
PostgreSQL varchar(300), too short|pg_rows|tipo_curta|DSN=erp-pg||inserir em "tipo_curta": a tabela recusou a entrada CEST 01.005.00, NCM 8708.29.99: [22001]|ontem;ontem;ontem
MariaDB varchar(300), too short|maria_rows|tipo_curta|DSN=erp-maria||a coluna CONTEUDO é varchar(300), curta para o texto mais longo da página, de 12500 caracteres; nada foi apagado|ontem;ontem;ontem
PostgreSQL varchar(255), a row too long|pg_rows|tipo_255|DSN=erp-pg||inserir em "tipo_255": a tabela recusou a entrada CEST 01.005.00, NCM 8708.29.99: [22001]|ontem;ontem;ontem
CASES

# Accents under cron's locale and a UTF-8 one, into LATIN1 and WIN1252 databases and a latin1
# MariaDB one: the page's text, and a character the database cannot hold refused by its entry.
createdb -E LATIN1 -T template0 --locale=C erp_latin1
createdb -E WIN1252 -T template0 --locale=C erp_win1252
mariadb --no-defaults --socket="$work/my/mysqld.sock" -uroot -e \
  "CREATE DATABASE erp_latin1 CHARACTER SET latin1; GRANT ALL ON erp_latin1.* TO rolvane@'127.0.0.1';
   CREATE TABLE erp_latin1.velha (CEST varchar(20), NCM varchar(20), CONTEUDO mediumtext) CHARACTER SET latin1;
   INSERT INTO erp_latin1.velha VALUES ('ontem', 'ontem', 'ontem');"
printf '[erp-pg-latin1]\nDriver=PostgreSQL Unicode\nServername=127.0.0.1\nPort=%s\nDatabase=erp_latin1\nUsername=postgres\n[erp-pg-win1252]\nDriver=PostgreSQL Unicode\nServername=127.0.0.1\nPort=%s\nDatabase=erp_win1252\nUsername=postgres\n[erp-maria-latin1]\nDriver=MariaDB Unicode\nServer=127.0.0.1\nPort=%s\nDatabase=erp_latin1\nUser=rolvane\n' \
  "$pgport" "$pgport" "$myport" >>"$work/odbc/odbc.ini"
grep -v '😀' page.html >page-latin1.html
"$cli" --input page-latin1.html >want-latin1.csv
rows1=$(wc -l <want-latin1.csv | sed -E ':a;s/^([0-9]+)([0-9]{3})/\1 \2/;ta')
same1="CEST: 0 entradas novas, 0 removidas, 0 descrições alteradas (de $rows1 para $rows1)"
for db in latin1 win1252; do
  for loc in C C.UTF-8; do
    for run in 1 2; do
      LC_ALL=$loc "$cli" --input page-latin1.html --odbc "DSN=erp-pg-$db" 2>odbc.err || cat odbc.err
    done
    PGCLIENTENCODING=UTF8 psql -q -At -d "erp_$db" -c "SELECT CEST || ';' || NCM || ';' || CONTEUDO FROM CEST" >got-enc.csv
    check "ODBC PostgreSQL $db under LC_ALL=$loc" want-latin1.csv got-enc.csv
    [[ $(cat odbc.err) == "$same1" ]] || bad "ODBC PostgreSQL $db under LC_ALL=$loc: the second load saw changes" odbc.err
    st=0
    LC_ALL=$loc "$cli" --input page.html --odbc "DSN=erp-pg-$db" 2>odbc.err || st=$?
    PGCLIENTENCODING=UTF8 psql -q -At -d "erp_$db" -c "SELECT CEST || ';' || NCM || ';' || CONTEUDO FROM CEST" >got-enc.csv
    if [[ $st == 1 ]] && grep -qF 'a tabela recusou a entrada CEST 01.004.00, NCM 4016.93.00: [22P05]' odbc.err &&
      diff -q <(sort want-latin1.csv) <(sort got-enc.csv) >/dev/null; then
      ok "ODBC PostgreSQL $db under LC_ALL=$loc: an emoji is refused by its entry, the table kept"
    else
      bad "ODBC PostgreSQL $db under LC_ALL=$loc: an emoji (exit $st)" odbc.err
    fi
  done
done
maria_l1() { mariadb --no-defaults --default-character-set=utf8mb4 -h127.0.0.1 -P"$myport" -urolvane erp_latin1 "$@"; }
LC_ALL=C "$cli" --input page.html --odbc "DSN=erp-maria-latin1" --table nova 2>odbc.err || cat odbc.err
maria_l1 -N -B -r -e "SELECT CONCAT_WS(';', CEST, NCM, CONTEUDO) FROM nova" >got-enc.csv
check "ODBC MariaDB latin1 database: a new table" want.csv got-enc.csv
maria_l1 -N -B -e "SHOW CREATE TABLE nova" | grep -q 'CHARSET=utf8mb4' ||
  bad "ODBC MariaDB: the new table is not utf8mb4"
st=0
LC_ALL=C "$cli" --input page.html --odbc "DSN=erp-maria-latin1" --table velha 2>odbc.err || st=$?
if [[ $st == 1 ]] && grep -qF 'a tabela recusou a entrada CEST 01.004.00, NCM 4016.93.00: [22007]' odbc.err &&
  [[ $(maria_l1 -N -B -r -e "SELECT CONCAT_WS(';', CEST, NCM, CONTEUDO) FROM velha") == "ontem;ontem;ontem" ]]; then
  ok "ODBC MariaDB latin1 table: an emoji is refused by its entry, the table kept"
else
  bad "ODBC MariaDB latin1 table: an emoji (exit $st)" odbc.err
fi
LC_ALL=C.UTF-8 "$cli" --input page-latin1.html --odbc "DSN=erp-maria-latin1" --table velha 2>odbc.err || cat odbc.err
maria_l1 -N -B -r -e "SELECT CONCAT_WS(';', CEST, NCM, CONTEUDO) FROM velha" >got-enc.csv
check "ODBC MariaDB latin1 table: accents" want-latin1.csv got-enc.csv

# MariaDB commits a CREATE TABLE on its own: a first load that fails drops its table again.
mariadb --no-defaults --socket="$work/my/mysqld.sock" -uroot -e \
  "CREATE USER criador@'127.0.0.1'; GRANT CREATE, DROP, SELECT ON erp.* TO criador@'127.0.0.1';"
st=0
LC_ALL=C "$cli" --input page.html --odbc "DSN=erp-maria;UID=criador" --table so_criada 2>odbc.err || st=$?
if [[ $st == 1 ]] && grep -q 'DELETE command denied' odbc.err &&
  [[ -z $(maria -N -B -e "SHOW TABLES LIKE 'so_criada'") ]]; then
  ok "ODBC MariaDB: a failed first load leaves no table behind"
else
  bad "ODBC MariaDB: a failed first load (exit $st)" odbc.err
fi

# Two loads at once, held back together by another session's lock: each compares with the
# rows it replaces.
wrap() { printf '<html><body><table>\n'; "$genpage" "$1"; printf '</table></body></html>\n'; }
wrap 1000 >grande.html
wrap 5 >pequena.html
summary_counts() { sed -E 's/.*\(de ([0-9 ]+) para ([0-9 ]+)\)$/\1|\2/; s/ //g' "$1"; }
race() {  # race NAME DSN HOLD_COMMAND COUNT_COMMAND...
  local name=$1 dsn=$2 hold=$3
  shift 3
  LC_ALL=C "$cli" --input pequena.html --odbc "DSN=$dsn" --table corrida 2>/dev/null
  $hold &
  local holder=$!
  sleep 0.5
  LC_ALL=C "$cli" --input grande.html --odbc "DSN=$dsn" --table corrida 2>a.err &
  local a=$!
  LC_ALL=C "$cli" --input pequena.html --odbc "DSN=$dsn" --table corrida 2>b.err &
  local b=$!
  local sa=0 sb=0
  wait "$a" || sa=$?
  wait "$b" || sb=$?
  wait "$holder" || true
  local final
  final=$("$@")
  IFS='|' read -r dea paraa < <(summary_counts a.err)
  IFS='|' read -r deb parab < <(summary_counts b.err)
  if [[ $sa == 0 && $sb == 0 ]] &&
    { [[ $paraa == "$final" && $dea == "$parab" ]] || [[ $parab == "$final" && $deb == "$paraa" ]]; }; then
    ok "ODBC $name: two loads at once, each compared with what it replaced"
  else
    bad "ODBC $name: two loads at once (table $final)" a.err b.err
  fi
}
pg_hold() { psql -q -d erp -c "BEGIN; LOCK TABLE corrida IN EXCLUSIVE MODE; SELECT pg_sleep(2); COMMIT;" >/dev/null; }
maria_hold() { maria -e "START TRANSACTION; SELECT COUNT(*) FROM corrida FOR UPDATE; SELECT SLEEP(2); COMMIT;" >/dev/null; }
race PostgreSQL erp-pg pg_hold psql -q -At -d erp -c 'SELECT count(*) FROM corrida'
race MariaDB erp-maria maria_hold maria -N -B -e 'SELECT count(*) FROM corrida'

# Every wait has its deadline: a table another session holds, a server that accepts and never
# answers, a busy SQLite file.
/usr/bin/python3 -c '
import socket, sys, time
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(16)
print(s.getsockname()[1], flush=True)
held = []
while True:
    held.append(s.accept()[0])
' >silent.port &
pids+=("$!")
for _ in $(seq 50); do [[ -s silent.port ]] && break; sleep 0.1; done
silent=$(cat silent.port)
before=$(psql -q -At -d erp -c 'SELECT count(*) FROM corrida')
psql -q -d erp -c "BEGIN; LOCK TABLE corrida IN ACCESS EXCLUSIVE MODE; SELECT pg_sleep(5); COMMIT;" >/dev/null &
holder=$!
sleep 0.5
while IFS='|' read -r name conn want; do
  st=0
  LC_ALL=C timeout 60 "$cli" --input page.html --odbc "$conn" --table corrida --prazo-banco 2 2>odbc.err || st=$?
  if [[ $st == 1 ]] && grep -qF "$want" odbc.err; then
    ok "ODBC $name: given up after --prazo-banco 2"
  else
    bad "ODBC $name: --prazo-banco 2 (exit $st)" odbc.err
  fi
done <<CASES
PostgreSQL, a locked table|DSN=erp-pg|o banco não respondeu dentro do prazo de 2 s (--prazo-banco); a tabela ficou como estava
PostgreSQL, a server that never answers|Driver=PostgreSQL Unicode;Servername=127.0.0.1;Port=$silent;Username=x|não foi possível conectar: o servidor não respondeu em 2 s (--prazo-banco)
MariaDB, a server that never answers|Driver=MariaDB Unicode;Server=127.0.0.1;Port=$silent;User=x|não foi possível conectar: o servidor não respondeu em 2 s (--prazo-banco)
CASES
wait "$holder" || true
[[ $(psql -q -At -d erp -c 'SELECT count(*) FROM corrida') == "$before" ]] ||
  bad "ODBC PostgreSQL: the locked table changed"
/usr/bin/python3 -c '
import sqlite3, sys, time
db = sqlite3.connect(sys.argv[1], isolation_level=None)
db.execute("BEGIN EXCLUSIVE")
open(sys.argv[2], "w").write("held")
time.sleep(4)
' busy.db busy.held &
holder=$!
for _ in $(seq 50); do [[ -s busy.held ]] && break; sleep 0.1; done
st=0
"$cli" --input page.html --sqlite busy.db --prazo-banco 1 2>sqlite.err || st=$?
wait "$holder" || true
if [[ $st == 1 ]] && grep -qF "o banco ficou ocupado por outro programa por 1 s (--prazo-banco 1)" sqlite.err; then
  ok "SQLite: a busy file is waited for as long as --prazo-banco says, and says so"
else
  bad "SQLite: a busy file (exit $st)" sqlite.err
fi

# The changes file and the report are synced before the table's commit and put in place after
# it: a full disk under either leaves yesterday's table and yesterday's files.
if ((EUID == 0)) && mkdir -p "$work/disk" && mount -t tmpfs -o size=64k tmpfs "$work/disk"; then
  echo ontem >disk/mudancas.jsonl
  echo ontem >disk/relatorio.json
  LC_ALL=C "$cli" --input vigente.html --vigente --odbc "DSN=erp-pg" --table vigente_ontem 2>/dev/null
  pg_rows vigente_ontem >before-vigente.csv
  pg_rows CEST >before-pg.csv
  head -c 1M /dev/zero >disk/cheio 2>/dev/null || true
  while IFS='|' read -r name table args; do
    st=0
    # shellcheck disable=SC2086 # the options of the case
    LC_ALL=C "$cli" $args 2>disk.err || st=$?
    pg_rows "$table" >after.csv
    before=before-pg.csv
    [[ $table == vigente_ontem ]] && before=before-vigente.csv
    if [[ $st == 1 ]] && grep -q 'espaço' disk.err && cmp -s "$before" after.csv &&
      [[ $(cat disk/mudancas.jsonl disk/relatorio.json) == $'ontem\nontem' ]]; then
      ok "ODBC PostgreSQL: $name on a full disk keeps yesterday's table and files"
    else
      bad "ODBC PostgreSQL: $name on a full disk (exit $st)" disk.err
    fi
  done <<CASES
--diferencas|CEST|--input page.html --odbc DSN=erp-pg --diferencas disk/mudancas.jsonl
--relatorio|vigente_ontem|--input vigente.html --vigente --odbc DSN=erp-pg --table vigente_ontem --relatorio disk/relatorio.json
CASES
  umount -l "$work/disk"
else
  echo "skipped: the full-disk cases mount a tmpfs, which needs root"
fi

# --alteracoes-desde into a database: its own table, never the history's.
LC_ALL=C "$cli" --input november.html --vigente-em 2026-12-01 --alteracoes-desde 2026-11-30 \
  --odbc "DSN=erp-pg" >/dev/null 2>odbc.err || cat odbc.err
psql -q -At -d erp -c "SELECT concat_ws(';', ${hist_fields}) FROM CEST_HISTORICO" >got-hist.csv
check "ODBC PostgreSQL: --alteracoes-desde leaves CEST_HISTORICO whole" want-hist.csv got-hist.csv
[[ -n $(psql -q -At -d erp -c "SELECT to_regclass('cest_alteracoes')") ]] ||
  bad "ODBC PostgreSQL: --alteracoes-desde made no CEST_ALTERACOES"

echo "$passed passed, $failed failed"
((failed == 0))
