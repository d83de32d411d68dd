-- A hub store as monhub wrote it while users and sessions still lived in the
-- store itself (layout version 1): monhub init, the nodes and deployments of
-- resources/sample, users alice (password first-pass) and bob (second-pass),
-- and one session of alice opened by a login at monhub serve, whose token is
-- 8187dfa363422ed6c261d5bfdcc8f4012499493b1c5c2ab622922a0672157a3b.  Dumped
-- with the sqlite3 program; the session's expiry was moved to 2100 so that
-- it stays valid, and the two header fields .dump leaves out were added.
PRAGMA foreign_keys=OFF;
BEGIN TRANSACTION;
CREATE TABLE INODESTS(
  NODE     TEXT NOT NULL PRIMARY KEY,
  PRODUCT  TEXT NOT NULL,
  HOSTADDR TEXT NOT NULL DEFAULT '',
  Q7ONLINE TEXT NOT NULL DEFAULT 'N',
  VERSION  TEXT NOT NULL DEFAULT '',
  RESERVED TEXT NOT NULL DEFAULT '',
  THRUNODE TEXT NOT NULL DEFAULT ''
);
INSERT INTO INODESTS VALUES('win01:HW','HW','ip.pipe:#10.10.1.11[1918]<NM>win01</NM>','Y','06.30.07','','');
INSERT INTO INODESTS VALUES('win02:HW','HW','ip.pipe:#10.10.1.12[1918]<NM>win02</NM>','Y','06.30.07','','');
INSERT INTO INODESTS VALUES('win03:HW','HW','ip.pipe:#10.10.1.13[1918]<NM>win03</NM>','N','06.30.05','','');
INSERT INTO INODESTS VALUES('win04:HW','HW','ip.pipe:#10.10.1.14[1918]<NM>win04</NM>','Y','06.23.04','','');
INSERT INTO INODESTS VALUES('winsql01:HW','HW','ip.pipe:#10.10.1.21[1918]<NM>winsql01</NM>','Y','06.30.07','','');
INSERT INTO INODESTS VALUES('winexch01:HW','HW','ip.pipe:#10.10.1.22[1918]<NM>winexch01</NM>','Y','06.30.06','','');
INSERT INTO INODESTS VALUES('R&D-win07:HW','HW','ip.pipe:#10.10.9.17[1918]<NM>rnd-win07</NM>','N','06.30.07','','');
INSERT INTO INODESTS VALUES('aix01:RJ','RJ','ip.pipe:#10.20.1.11[1918]<NM>aix01</NM>','Y','06.30.07','','');
INSERT INTO INODESTS VALUES('aix02:RJ','RJ','ip.pipe:#10.20.1.12[1918]<NM>aix02</NM>','Y','06.30.07','','');
INSERT INTO INODESTS VALUES('sol01:RJ','RJ','ip.pipe:#10.20.2.11[1918]<NM>sol01</NM>','N','06.23.02','','');
INSERT INTO INODESTS VALUES('hpux01:RJ','RJ','ip.pipe:#10.20.3.11[1918]<NM>hpux01</NM>','Y','06.30.04','','');
INSERT INTO INODESTS VALUES('lnx01:PV','PV','ip.pipe:#10.30.1.11[1918]<NM>lnx01</NM>','Y','06.30.07','','');
INSERT INTO INODESTS VALUES('lnx02:PV','PV','ip.pipe:#10.30.1.12[1918]<NM>lnx02</NM>','Y','06.30.07','','');
INSERT INTO INODESTS VALUES('lnx03:PV','PV','ip.pipe:#10.30.1.13[1918]<NM>lnx03</NM>','Y','06.30.07','','');
INSERT INTO INODESTS VALUES('lnx04:PV','PV','ip.pipe:#10.30.1.14[1918]<NM>lnx04</NM>','N','06.30.06','','');
INSERT INTO INODESTS VALUES('lnxdb01:PV','PV','ip.pipe:#10.30.2.11[1918]<NM>lnxdb01</NM>','Y','06.30.07','','');
INSERT INTO INODESTS VALUES('lnxdb02:PV','PV','ip.pipe:#10.30.2.12[1918]<NM>lnxdb02</NM>','Y','06.30.07','','');
INSERT INTO INODESTS VALUES('lnxweb01:PV','PV','ip.pipe:#10.30.3.11[1918]<NM>lnxweb01</NM>','Y','06.30.05','','');
INSERT INTO INODESTS VALUES('lnxweb02:PV','PV','ip.pipe:#10.30.3.12[1918]<NM>lnxweb02</NM>','N','06.30.05','','');
INSERT INTO INODESTS VALUES('lnxapp01:PV','PV','ip.pipe:#10.30.4.11[1918]<NM>lnxapp01</NM>','Y','06.30.07','','');
INSERT INTO INODESTS VALUES('lnxdb01:DBA','DB','ip.pipe:#10.30.2.11[1918]<NM>lnxdb01</NM>','Y','07.10.02','','');
INSERT INTO INODESTS VALUES('orcl:lnxdb01:DB','DB','ip.pipe:#10.30.2.11[1918]<NM>lnxdb01</NM>','Y','07.10.02','','lnxdb01:DBA');
INSERT INTO INODESTS VALUES('sales:lnxdb01:DB','DB','ip.pipe:#10.30.2.11[1918]<NM>lnxdb01</NM>','N','07.10.02','','lnxdb01:DBA');
INSERT INTO INODESTS VALUES('lnxdb02:DBA','DB','ip.pipe:#10.30.2.12[1918]<NM>lnxdb02</NM>','Y','07.10.01','','');
INSERT INTO INODESTS VALUES('hr:lnxdb02:DB','DB','ip.pipe:#10.30.2.12[1918]<NM>lnxdb02</NM>','Y','07.10.01','','lnxdb02:DBA');
INSERT INTO INODESTS VALUES('winsql01:SQA','SQ','ip.pipe:#10.10.1.21[1918]<NM>winsql01</NM>','Y','06.31.00','','');
INSERT INTO INODESTS VALUES('MSSQLSERVER:winsql01:SQ','SQ','ip.pipe:#10.10.1.21[1918]<NM>winsql01</NM>','Y','06.31.00','','winsql01:SQA');
INSERT INTO INODESTS VALUES('REPORTING:winsql01:SQ','SQ','ip.pipe:#10.10.1.21[1918]<NM>winsql01</NM>','N','06.31.00','','winsql01:SQA');
INSERT INTO INODESTS VALUES('aix02:MQA','MQ','ip.pipe:#10.20.1.12[1918]<NM>aix02</NM>','Y','09.00.01','','');
INSERT INTO INODESTS VALUES('QM_PAY:aix02:MQ','MQ','ip.pipe:#10.20.1.12[1918]<NM>aix02</NM>','Y','09.00.01','','aix02:MQA');
INSERT INTO INODESTS VALUES('dmz01:WSA','WS','ip.pipe:#172.16.5.21[1918]<NM>dmz01</NM>','Y','08.01.00','','');
INSERT INTO INODESTS VALUES('shop:dmz01:WS','WS','ip.pipe:#172.16.5.21[1918]<NM>dmz01</NM>','Y','08.01.00','','dmz01:WSA');
INSERT INTO INODESTS VALUES('blog:dmz01:WS','WS','ip.pipe:#172.16.5.21[1918]<NM>dmz01</NM>','N','08.01.00','','dmz01:WSA');
INSERT INTO INODESTS VALUES('lnxweb01:LG','LG','ip.pipe:#10.30.3.11[1918]<NM>lnxweb01</NM>','Y','06.30.00','','');
INSERT INTO INODESTS VALUES('lnxapp01:LG','LG','ip.pipe:#10.30.4.11[1918]<NM>lnxapp01</NM>','N','06.30.00','','');
INSERT INTO INODESTS VALUES('lnxapp01:ASA','AS','ip.spipe:#10.30.4.11[3660]<NM>lnxapp01</NM>','Y','08.50.03','','');
INSERT INTO INODESTS VALUES('payments:lnxapp01:AS','AS','ip.spipe:#10.30.4.11[3660]<NM>lnxapp01</NM>','Y','08.50.03','','lnxapp01:ASA');
INSERT INTO INODESTS VALUES('vg_data:lnxdb01:LV','LV','ip.pipe:#10.30.2.11[1918]<NM>lnxdb01</NM>','Y','06.30.07','','lnxdb01:PV');
INSERT INTO INODESTS VALUES('vg_logs:lnxdb01:LV','LV','ip.pipe:#10.30.2.11[1918]<NM>lnxdb01</NM>','N','06.30.07','','lnxdb01:PV');
CREATE TABLE WPTDPLY(
  GTRANSID   TEXT NOT NULL,
  RETVAL     INTEGER NOT NULL,
  RETMSGID   TEXT NOT NULL DEFAULT '',
  RETMSGPARM TEXT NOT NULL DEFAULT '',
  TARGETMSN  TEXT NOT NULL,
  NODEID     TEXT NOT NULL,
  PRODUCT    TEXT NOT NULL,
  COMMAND    INTEGER NOT NULL
);
INSERT INTO WPTDPLY VALUES('1700000001000001',0,'WPT0001I','orcl:lnxdb01:DB,lnxdb01:PV','orcl:lnxdb01:DB','lnxdb01:PV','DB',1);
INSERT INTO WPTDPLY VALUES('1700000001000002',0,'WPT0003I','orcl:lnxdb01:DB,07.10.02','orcl:lnxdb01:DB','lnxdb01:PV','DB',5);
INSERT INTO WPTDPLY VALUES('1700000001000003',8,'WPT0107E','sales:lnxdb01:DB,lnxdb01:PV,timeout','sales:lnxdb01:DB','lnxdb01:PV','DB',5);
INSERT INTO WPTDPLY VALUES('1700000001000004',0,'WPT0003I','hr:lnxdb02:DB,07.10.01','hr:lnxdb02:DB','lnxdb02:PV','DB',5);
INSERT INTO WPTDPLY VALUES('1700000001000005',4,'WPT0110W','MSSQLSERVER:winsql01:SQ,winsql01:HW','MSSQLSERVER:winsql01:SQ','winsql01:HW','SQ',5);
INSERT INTO WPTDPLY VALUES('1700000001000006',0,'WPT0001I','QM_PAY:aix02:MQ,aix02:RJ','QM_PAY:aix02:MQ','aix02:RJ','MQ',1);
INSERT INTO WPTDPLY VALUES('1700000001000007',12,'WPT0120E','QM_PAY:aix02:MQ,aix02:RJ,disk full,/opt','QM_PAY:aix02:MQ','aix02:RJ','MQ',3);
INSERT INTO WPTDPLY VALUES('1700000001000008',0,'','','payments:lnxapp01:AS','lnxapp01:PV','AS',5);
INSERT INTO WPTDPLY VALUES('1700000001000009',8,'WPT0020E','orcl:lnxdb01:DB,lnxdb01:PV,the agent did not answer','orcl:lnxdb01:DB','lnxdb01:PV','DB',1);
CREATE TABLE users(
  name       TEXT NOT NULL PRIMARY KEY,
  salt       BLOB NOT NULL,
  hash       BLOB NOT NULL,
  iterations INTEGER NOT NULL,
  created    INTEGER NOT NULL
);
INSERT INTO users VALUES('alice',X'3ffb6df1e395800e43ac3fa883694923',X'82d481a3513977d50290ea05b4b8f0a8ef2e0ed3682551f949dcebc818ecac24',600000,1798168172);
INSERT INTO users VALUES('bob',X'2e092853d880892507a3542fa163c8b3',X'765ae4ad6f00fc2fc31ffecedd1f2217afe4a8c54d343b66d2394be7864d1979',600000,1798168172);
CREATE TABLE sessions(
  token_hash BLOB NOT NULL PRIMARY KEY,
  user       TEXT NOT NULL REFERENCES users(name) ON DELETE CASCADE,
  created    INTEGER NOT NULL,
  expires    INTEGER NOT NULL
);
INSERT INTO sessions VALUES(X'1d09f1f914a2358d9000a7d1a8e125fafa800e182514b94f90c520942e80351f','alice',1798168174,4102444800);
CREATE INDEX INODESTS_PRODUCT ON INODESTS(PRODUCT);
CREATE INDEX INODESTS_HOSTADDR ON INODESTS(HOSTADDR);
CREATE INDEX INODESTS_THRUNODE ON INODESTS(THRUNODE);
CREATE INDEX WPTDPLY_TARGET ON WPTDPLY(TARGETMSN, NODEID, PRODUCT, COMMAND);
CREATE INDEX sessions_user ON sessions(user);
PRAGMA application_id = 1297043016;
PRAGMA user_version = 1;
COMMIT;
