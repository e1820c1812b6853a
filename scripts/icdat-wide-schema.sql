-- The attendance database laid out as a deployed attendance system keeps it: the employee table
-- with 67 columns in latin1, among them the photo and the notes as MEDIUMBLOB, and the booking
-- table with the system's own extra columns Memoinfo and UserExtFmt. Punchvane reads ten columns
-- of the two; everything else is what a `select *` would drag across the network. Replaces the
-- two tables of scripts/icdat-schema.sql (their rows are lost); used by bench/run.py.
CREATE DATABASE IF NOT EXISTS icdat;
USE icdat;

DROP TABLE IF EXISTS checkinout;
DROP TABLE IF EXISTS userinfo;

CREATE TABLE checkinout (
  id INT AUTO_INCREMENT PRIMARY KEY,
  userid INT,
  checktime DATETIME,
  checktype VARCHAR(1),
  verifycode INT,
  SN VARCHAR(20),
  sensorid VARCHAR(5),
  WorkCode VARCHAR(20),
  Reserved VARCHAR(20),
  Memoinfo VARCHAR(30) DEFAULT '',
  UserExtFmt SMALLINT DEFAULT 0
) DEFAULT CHARSET=latin1;

CREATE TABLE userinfo (
  userid INT PRIMARY KEY,
  badgenumber VARCHAR(24),
  SSN VARCHAR(20) DEFAULT '',
  Name VARCHAR(40),
  Gender VARCHAR(8),
  Title VARCHAR(20) DEFAULT 'Sachbearbeiter',
  Pager VARCHAR(20) DEFAULT '',
  Birthday DATETIME DEFAULT '1975-05-17 00:00:00',
  HiredDay DATETIME DEFAULT '2004-03-01 00:00:00',
  Street VARCHAR(80) DEFAULT 'Industriestraße 12',
  City VARCHAR(40) DEFAULT 'Mönchengladbach',
  State VARCHAR(40) DEFAULT 'Nordrhein-Westfalen',
  Zip VARCHAR(12) DEFAULT '41061',
  OPhone VARCHAR(20) DEFAULT '02161 123456',
  FPhone VARCHAR(20) DEFAULT '02161 654321',
  VerificationMethod SMALLINT DEFAULT 1,
  DefaultDeptId INT DEFAULT 1,
  SecurityFlags SMALLINT DEFAULT 0,
  Att SMALLINT DEFAULT 1,
  InLate SMALLINT DEFAULT 1,
  OutEarly SMALLINT DEFAULT 1,
  Overtime SMALLINT DEFAULT 1,
  Sep SMALLINT DEFAULT 1,
  Holiday SMALLINT DEFAULT 1,
  Minzu VARCHAR(8) DEFAULT '',
  Password VARCHAR(50) DEFAULT '',
  LunchDuration SMALLINT DEFAULT 30,
  MVerifyPass VARCHAR(10) DEFAULT '',
  PHOTO MEDIUMBLOB,
  Notes MEDIUMBLOB,
  Privilege INT DEFAULT 0,
  InheritDeptSch SMALLINT DEFAULT 1,
  InheritDeptSchClass SMALLINT DEFAULT 1,
  AutoSchPlan SMALLINT DEFAULT 1,
  MinAutoSchInterval INT DEFAULT 24,
  RegisterOT SMALLINT DEFAULT 1,
  InheritDeptRule SMALLINT DEFAULT 1,
  EmPrivilege SMALLINT DEFAULT 0,
  CardNo VARCHAR(20) DEFAULT '',
  Email VARCHAR(80) DEFAULT 'vorname.nachname@example.com',
  Mobile VARCHAR(20) DEFAULT '0170 1234567',
  Country VARCHAR(40) DEFAULT 'Deutschland',
  Nationality VARCHAR(40) DEFAULT 'deutsch',
  IdentityCard VARCHAR(20) DEFAULT '',
  Position VARCHAR(40) DEFAULT 'Fertigung',
  Education VARCHAR(40) DEFAULT '',
  Marital VARCHAR(10) DEFAULT '',
  BankAccount VARCHAR(40) DEFAULT '',
  CostCentre VARCHAR(20) DEFAULT '4711',
  ContractType VARCHAR(20) DEFAULT 'unbefristet',
  ContractEnd DATETIME,
  LeaveDay DATETIME,
  Status SMALLINT DEFAULT 0,
  AccGroup INT DEFAULT 1,
  AccTimeZones VARCHAR(20) DEFAULT '1',
  FaceGroup INT DEFAULT 0,
  FingerCount SMALLINT DEFAULT 2,
  FaceCount SMALLINT DEFAULT 0,
  PalmCount SMALLINT DEFAULT 0,
  Pin2 VARCHAR(24) DEFAULT '',
  Duress SMALLINT DEFAULT 0,
  ValidFrom DATETIME DEFAULT '2004-03-01 00:00:00',
  ValidTo DATETIME,
  CreatedAt DATETIME DEFAULT '2004-03-01 08:00:00',
  ChangedAt DATETIME DEFAULT '2012-10-26 10:00:00',
  ChangedBy VARCHAR(20) DEFAULT 'admin',
  UserExtFmt SMALLINT DEFAULT 0
) DEFAULT CHARSET=latin1;
