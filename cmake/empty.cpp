// placeholder translation unit of a folder without sources yet
