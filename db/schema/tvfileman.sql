/*
 * File-manager database "tvfileman.fdb": moves a backup file between a
 * client and a folder of the database server through a blob.
 *
 * On a server installation SP_FILETOBLOB and SP_BLOBTOFILE read and write
 * the server's disk. PSQL cannot touch files, so here they work on
 * SERVERFILES, a table that stands in for the server's files: tests put a
 * "server file" there and read back what was "written".
 *
 * Firebird 3, dialect 3, UTF8; no CREATE DATABASE (see tvaccdef2.sql).
 */

SET TERM ^ ;

/* Transfer rows, keyed "TVX_<operator code>". */
CREATE TABLE FILETRANS (
    CONTENT_ID  VARCHAR(40) NOT NULL,
    CONTENT     BLOB SUB_TYPE 0,
    CONSTRAINT PK_FILETRANS PRIMARY KEY (CONTENT_ID)
)^

/* The stand-in for the server's files; paths compare without regard to case. */
CREATE TABLE SERVERFILES (
    PATH        VARCHAR(1000) NOT NULL,
    CONTENT     BLOB SUB_TYPE 0,
    WRITTEN_AT  TIMESTAMP DEFAULT CURRENT_TIMESTAMP
)^
CREATE UNIQUE INDEX IDX_SERVERFILES_PATH ON SERVERFILES COMPUTED BY (UPPER(PATH))^

/* The content of a server file; NULL when there is no such file. */
CREATE FUNCTION SP_FILETOBLOB (FILEPATH VARCHAR(1000)) RETURNS BLOB SUB_TYPE 0
AS
DECLARE VARIABLE B BLOB SUB_TYPE 0;
BEGIN
    B = NULL;
    SELECT F.CONTENT FROM SERVERFILES F WHERE UPPER(F.PATH) = UPPER(:FILEPATH) INTO :B;
    RETURN B;
END^

/* Writes (or replaces) a server file; answers its size in bytes, -1 for an empty path. */
CREATE FUNCTION SP_BLOBTOFILE (FILEPATH VARCHAR(1000), CONTENT BLOB SUB_TYPE 0) RETURNS INTEGER
AS
BEGIN
    IF (TRIM(COALESCE(FILEPATH, '')) = '') THEN
        RETURN -1;
    UPDATE SERVERFILES F SET F.CONTENT = :CONTENT, F.WRITTEN_AT = CURRENT_TIMESTAMP
        WHERE UPPER(F.PATH) = UPPER(:FILEPATH);
    IF (ROW_COUNT = 0) THEN
        INSERT INTO SERVERFILES (PATH, CONTENT) VALUES (:FILEPATH, :CONTENT);
    RETURN COALESCE(OCTET_LENGTH(CONTENT), 0);
END^

SET TERM ; ^

COMMIT;
