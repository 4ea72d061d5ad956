-- The fleet database: every upgrade record of every station, delivered from each
-- station's outbox. A station creates these when they are missing and it has the right;
-- otherwise a database administrator runs this file once (psql -f docs/fleet.sql).

CREATE TABLE IF NOT EXISTS fleet_records (
    station        text        NOT NULL,  -- [fleet] station, default the host name
    seq            bigint      NOT NULL,  -- the station's own sequence number
    line           smallint    NOT NULL CHECK (line BETWEEN 1 AND 8),
    imei           text        NOT NULL,
    version_before text        NOT NULL,
    version_after  text        NOT NULL,  -- empty when the download did not succeed
    start_time     timestamp,             -- the station's local time; empty when unknown
    end_time       timestamp,
    passed         boolean     NOT NULL,
    record_line    text        NOT NULL,  -- the record exactly as the station's own store keeps it
    delivered_at   timestamptz NOT NULL DEFAULT now(),
    PRIMARY KEY (station, seq)
);

CREATE INDEX IF NOT EXISTS fleet_records_imei ON fleet_records (imei);

-- Passes and attempts per station and day (the day the job ended, else the delivery's).
CREATE OR REPLACE VIEW fleet_daily AS
    SELECT station,
           CAST(coalesce(end_time, CAST(delivered_at AS timestamp)) AS date) AS day,
           count(*) FILTER (WHERE passed) AS passes,
           count(*) AS attempts
    FROM fleet_records
    GROUP BY 1, 2;
