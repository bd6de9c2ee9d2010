/* An example skin for Tessarine. To use it, copy this file to "x/o.cjs" beside
   the program (for a build: build/app/x/o.cjs). A skin is a Qt style sheet. */
QWidget { font-family: Arial; font-size: 9pt; font-weight: bold; }
QWidget#Form1 { background: #e9edf2; }
QPushButton {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f8fafc, stop:1 #d7dee8);
    border: 1px solid #8a9bb0;
    border-radius: 4px;
    font-size: 11.25pt;
}
QPushButton:hover { border-color: #2f6fb3; }
QPushButton:pressed { background: #c9d3e0; }
QProgressBar { border: 1px solid #8a9bb0; border-radius: 4px; text-align: center; }
QProgressBar::chunk { background: #5b9bd5; }
