-- The attendance database as the time-attendance system lays it out, with the columns Punchvane
-- reads and one more in each table that it must read along and ignore. Loaded by
-- scripts/mariadb-sandbox.sh into a fresh server; safe to load again (nothing is dropped).
CREATE DATABASE IF NOT EXISTS icdat;
USE icdat;

CREATE TABLE IF NOT EXISTS checkinout (
  id INT AUTO_INCREMENT PRIMARY KEY,
  userid INT,
  checktime DATETIME,
  checktype VARCHAR(1),
  verifycode INT,
  SN VARCHAR(20),
  sensorid VARCHAR(5),
  WorkCode VARCHAR(20),
  Reserved VARCHAR(20),
  Memoinfo VARCHAR(20)
);

CREATE TABLE IF NOT EXISTS userinfo (
  userid INT PRIMARY KEY,
  badgenumber VARCHAR(20),
  Name VARCHAR(40),
  Gender VARCHAR(8)
);
